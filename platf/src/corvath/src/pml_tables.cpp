// The seven printer-management object tables: which objects the binder
// watches, how it reads them and which events their values raise.
#include "pml_tables.h"

#include <pml_row_objects.h>

namespace {

// Identifiers as PML items, by row (pml_row_objects.h).
constexpr const BYTE* Item(int row) { return kPMLRowObjects[row].item; }

// Event rows: event, test, mask, value.
constexpr PMLEventRow kRow6EventsA[] = {{1, kTestOnTrap, 0x0, 0x0}};
// Event 25 comes from row 9, which only kTable1 fills.
constexpr PMLEventRow kRow9EventsA[] = {{25, kTestOnTrap, 0x0, 0x0}};
// Each masked row here pairs a single bit with the same value, so it asks for that bit to be set.
// A reading of 0x1401 has bits 0x1000, 0x400 and 0x1 and so fits the rows for events 18, 19 and
// 10, but not the one for event 2.
constexpr PMLEventRow kRow10EventsA[] = {{10, kTestMasked, 0x1, 0x1}, {19, kTestMasked, 0x400, 0x400}, {18, kTestMasked, 0x1000, 0x1000}, {2, kTestMasked, 0x4000, 0x4000}};
// Shared by all seven tables. On-trap rows carry zero for mask and value.
constexpr PMLEventRow kRow11EventsA[] = {{6, kTestOnTrap, 0x0, 0x0}};
// Used wherever row 16 is filled, that is, in every table but kTable16 and kTable32.
constexpr PMLEventRow kRow16EventsA[] = {{43, kTestOnTrap, 0x0, 0x0}};
// The value 0 turns the test round: these rows ask for a clear bit. A reading of 0x2 fits event
// 22, because bit 0x1 is clear, but not event 23.
constexpr PMLEventRow kRow21EventsA[] = {{22, kTestMasked, 0x1, 0x0}, {23, kTestMasked, 0x2, 0x0}};
// Reports both bits of row 22; kTable4 watches just the first and uses the shorter kRow22EventsB.
constexpr PMLEventRow kRow22EventsA[] = {{14, kTestMasked, 0x1, 0x1}, {15, kTestMasked, 0x2, 0x2}};
// Full form for row 23, used by kTable1 alone; the other tables that fill the row take
// kRow23EventsB.
constexpr PMLEventRow kRow23EventsA[] = {{16, kTestMasked, 0x1, 0x1}, {17, kTestMasked, 0x2, 0x2}};
// Row 24 is filled in kTable1 only, so events 12 and 13 have no other source.
constexpr PMLEventRow kRow24EventsA[] = {{12, kTestMasked, 0x1, 0x1}, {13, kTestMasked, 0x2, 0x2}};
// Bit 0x1 means event 39 here but event 38 in kRow27EventsB, so the two lists are not
// interchangeable.
constexpr PMLEventRow kRow27EventsA[] = {{39, kTestMasked, 0x1, 0x1}, {40, kTestMasked, 0x2, 0x2}};
// As with row 24, only kTable1 fills row 28.
constexpr PMLEventRow kRow28EventsA[] = {{41, kTestMasked, 0x1, 0x1}, {42, kTestMasked, 0x2, 0x2}};
// Single-bit form for row 12; kTable16 and kTable32 need the longer kRow12EventsB.
constexpr PMLEventRow kRow12EventsA[] = {{11, kTestMasked, 0x1, 0x1}};
// Leaves out event 16, so bit 0x1 of row 23 is read but raises nothing in the tables that use this
// list.
constexpr PMLEventRow kRow23EventsB[] = {{17, kTestMasked, 0x2, 0x2}};
// For kTable4, which has no event 15.
constexpr PMLEventRow kRow22EventsB[] = {{14, kTestMasked, 0x1, 0x1}};
// The only source of event 38, used by kTable4.
constexpr PMLEventRow kRow27EventsB[] = {{38, kTestMasked, 0x1, 0x1}};
// Adds bit 0x40 for event 14, which other tables take from row 22. The tables using this list
// leave row 22 empty, so the event still has one source in each.
constexpr PMLEventRow kRow10EventsB[] = {{10, kTestMasked, 0x1, 0x1}, {14, kTestMasked, 0x40, 0x40}, {19, kTestMasked, 0x400, 0x400}, {18, kTestMasked, 0x1000, 0x1000}, {2, kTestMasked, 0x4000, 0x4000}};
// Bit 0x10 supplies event 39 for the tables in which row 27 is empty.
constexpr PMLEventRow kRow12EventsB[] = {{11, kTestMasked, 0x1, 0x1}, {39, kTestMasked, 0x10, 0x10}};
// Lacks event 19, which kRow35EventsA supplies instead. Adding it here as well would give kTable64
// and kTable128 two sources for one event.
constexpr PMLEventRow kEvents10c[] = {{10, kTestMasked, 0x1, 0x1}, {18, kTestMasked, 0x1000, 0x1000}, {2, kTestMasked, 0x4000, 0x4000}};
// Event 19 sits on bit 0x2 here, not on bit 0x400 as in the row 10 lists.
constexpr PMLEventRow kRow35EventsA[] = {{19, kTestMasked, 0x2, 0x2}, {51, kTestMasked, 0x20, 0x20}, {52, kTestMasked, 0x40, 0x40}};

// An entry's position is its row number in kPMLRowObjects, so an empty entry must stay in place:
// removing one would shift all later rows. The last two fields are the event list and its length,
// which has to be changed by hand whenever a list grows or shrinks. This table alone fills rows 9,
// 24 and 28 and gives row 6 an event list; it leaves row 12 empty. Its row 21 carries 7 in the
// fourth field where other tables have 3.
constexpr PMLObjectTable kTable1 = {{
    {Item(0), kPMLRowObjects[0].itemLength, 8, 1, nullptr, 0},  // 0
    {Item(1), kPMLRowObjects[1].itemLength, 1, 2, nullptr, 0},  // 1
    {Item(2), kPMLRowObjects[2].itemLength, 1, 2, nullptr, 0},  // 2
    {Item(3), kPMLRowObjects[3].itemLength, 2, 1, nullptr, 0},  // 3
    {Item(4), kPMLRowObjects[4].itemLength, 4, 1, nullptr, 0},  // 4
    {Item(5), kPMLRowObjects[5].itemLength, 4, 1, nullptr, 0},  // 5
    {Item(6), kPMLRowObjects[6].itemLength, 2, 6, kRow6EventsA, 1},  // 6
    {Item(7), kPMLRowObjects[7].itemLength, 2, 1, nullptr, 0},  // 7
    {},  // 8
    {Item(9), kPMLRowObjects[9].itemLength, 2, 5, kRow9EventsA, 1},  // 9
    {Item(10), kPMLRowObjects[10].itemLength, 8, 5, kRow10EventsA, 4},  // 10
    {Item(11), kPMLRowObjects[11].itemLength, 2, 5, kRow11EventsA, 1},  // 11
    {},  // 12
    {Item(13), kPMLRowObjects[13].itemLength, 2, 1, nullptr, 0},  // 13
    {Item(14), kPMLRowObjects[14].itemLength, 2, 1, nullptr, 0},  // 14
    {Item(15), kPMLRowObjects[15].itemLength, 2, 1, nullptr, 0},  // 15
    {Item(16), kPMLRowObjects[16].itemLength, 2, 5, kRow16EventsA, 1},  // 16
    {Item(17), kPMLRowObjects[17].itemLength, 1, 3, nullptr, 0},  // 17
    {Item(18), kPMLRowObjects[18].itemLength, 2, 1, nullptr, 0},  // 18
    {Item(19), kPMLRowObjects[19].itemLength, 2, 1, nullptr, 0},  // 19
    {Item(20), kPMLRowObjects[20].itemLength, 1, 3, nullptr, 0},  // 20
    {Item(21), kPMLRowObjects[21].itemLength, 8, 7, kRow21EventsA, 2},  // 21
    {Item(22), kPMLRowObjects[22].itemLength, 8, 5, kRow22EventsA, 2},  // 22
    {Item(23), kPMLRowObjects[23].itemLength, 8, 5, kRow23EventsA, 2},  // 23
    {Item(24), kPMLRowObjects[24].itemLength, 8, 5, kRow24EventsA, 2},  // 24
    {},  // 25
    {},  // 26
    {Item(27), kPMLRowObjects[27].itemLength, 8, 5, kRow27EventsA, 2},  // 27
    {Item(28), kPMLRowObjects[28].itemLength, 8, 5, kRow28EventsA, 2},  // 28
    {Item(29), kPMLRowObjects[29].itemLength, 4, 1, nullptr, 0},  // 29
    {},  // 30
    {Item(31), kPMLRowObjects[31].itemLength, 4, 1, nullptr, 0},  // 31
    {Item(32), kPMLRowObjects[32].itemLength, 2, 3, nullptr, 0},  // 32
    {Item(33), kPMLRowObjects[33].itemLength, 2, 3, nullptr, 0},  // 33
    {},  // 34
    {},  // 35
    {},  // 36
    {},  // 37
}};

// Differs from kTable1 by filling row 12 and dropping rows 9, 24 and 28. Row 6 has no events here,
// and row 23 uses the short list with event 17 alone. No event number occurs twice within a table,
// here or in the others, and an edit to a shared list has to keep that true for each table that
// uses it.
constexpr PMLObjectTable kTable2 = {{
    {Item(0), kPMLRowObjects[0].itemLength, 8, 1, nullptr, 0},  // 0
    {Item(1), kPMLRowObjects[1].itemLength, 1, 2, nullptr, 0},  // 1
    {Item(2), kPMLRowObjects[2].itemLength, 1, 2, nullptr, 0},  // 2
    {Item(3), kPMLRowObjects[3].itemLength, 2, 1, nullptr, 0},  // 3
    {Item(4), kPMLRowObjects[4].itemLength, 4, 1, nullptr, 0},  // 4
    {Item(5), kPMLRowObjects[5].itemLength, 4, 1, nullptr, 0},  // 5
    {Item(6), kPMLRowObjects[6].itemLength, 2, 2, nullptr, 0},  // 6
    {Item(7), kPMLRowObjects[7].itemLength, 2, 1, nullptr, 0},  // 7
    {},  // 8
    {},  // 9
    {Item(10), kPMLRowObjects[10].itemLength, 8, 5, kRow10EventsA, 4},  // 10
    {Item(11), kPMLRowObjects[11].itemLength, 2, 5, kRow11EventsA, 1},  // 11
    {Item(12), kPMLRowObjects[12].itemLength, 8, 5, kRow12EventsA, 1},  // 12
    {Item(13), kPMLRowObjects[13].itemLength, 2, 1, nullptr, 0},  // 13
    {Item(14), kPMLRowObjects[14].itemLength, 2, 1, nullptr, 0},  // 14
    {Item(15), kPMLRowObjects[15].itemLength, 2, 1, nullptr, 0},  // 15
    {Item(16), kPMLRowObjects[16].itemLength, 2, 5, kRow16EventsA, 1},  // 16
    {Item(17), kPMLRowObjects[17].itemLength, 1, 3, nullptr, 0},  // 17
    {Item(18), kPMLRowObjects[18].itemLength, 2, 1, nullptr, 0},  // 18
    {Item(19), kPMLRowObjects[19].itemLength, 2, 1, nullptr, 0},  // 19
    {Item(20), kPMLRowObjects[20].itemLength, 1, 3, nullptr, 0},  // 20
    {Item(21), kPMLRowObjects[21].itemLength, 8, 3, kRow21EventsA, 2},  // 21
    {Item(22), kPMLRowObjects[22].itemLength, 8, 5, kRow22EventsA, 2},  // 22
    {Item(23), kPMLRowObjects[23].itemLength, 8, 5, kRow23EventsB, 1},  // 23
    {},  // 24
    {},  // 25
    {},  // 26
    {Item(27), kPMLRowObjects[27].itemLength, 8, 5, kRow27EventsA, 2},  // 27
    {},  // 28
    {Item(29), kPMLRowObjects[29].itemLength, 4, 1, nullptr, 0},  // 29
    {},  // 30
    {Item(31), kPMLRowObjects[31].itemLength, 4, 1, nullptr, 0},  // 31
    {Item(32), kPMLRowObjects[32].itemLength, 2, 3, nullptr, 0},  // 32
    {Item(33), kPMLRowObjects[33].itemLength, 2, 3, nullptr, 0},  // 33
    {},  // 34
    {},  // 35
    {},  // 36
    {},  // 37
}};

// The one table with row 30. Rows 21, 23 and 31 to 33 are empty, and rows 22 and 27 use their
// short lists, so of their events just 14 and 38 remain.
constexpr PMLObjectTable kTable4 = {{
    {Item(0), kPMLRowObjects[0].itemLength, 8, 1, nullptr, 0},  // 0
    {Item(1), kPMLRowObjects[1].itemLength, 1, 2, nullptr, 0},  // 1
    {Item(2), kPMLRowObjects[2].itemLength, 1, 2, nullptr, 0},  // 2
    {Item(3), kPMLRowObjects[3].itemLength, 2, 1, nullptr, 0},  // 3
    {Item(4), kPMLRowObjects[4].itemLength, 4, 1, nullptr, 0},  // 4
    {Item(5), kPMLRowObjects[5].itemLength, 4, 1, nullptr, 0},  // 5
    {Item(6), kPMLRowObjects[6].itemLength, 2, 2, nullptr, 0},  // 6
    {Item(7), kPMLRowObjects[7].itemLength, 2, 1, nullptr, 0},  // 7
    {},  // 8
    {},  // 9
    {Item(10), kPMLRowObjects[10].itemLength, 8, 5, kRow10EventsA, 4},  // 10
    {Item(11), kPMLRowObjects[11].itemLength, 2, 5, kRow11EventsA, 1},  // 11
    {Item(12), kPMLRowObjects[12].itemLength, 8, 5, kRow12EventsA, 1},  // 12
    {Item(13), kPMLRowObjects[13].itemLength, 2, 1, nullptr, 0},  // 13
    {Item(14), kPMLRowObjects[14].itemLength, 2, 1, nullptr, 0},  // 14
    {Item(15), kPMLRowObjects[15].itemLength, 2, 1, nullptr, 0},  // 15
    {Item(16), kPMLRowObjects[16].itemLength, 2, 5, kRow16EventsA, 1},  // 16
    {Item(17), kPMLRowObjects[17].itemLength, 1, 3, nullptr, 0},  // 17
    {Item(18), kPMLRowObjects[18].itemLength, 2, 1, nullptr, 0},  // 18
    {Item(19), kPMLRowObjects[19].itemLength, 2, 1, nullptr, 0},  // 19
    {Item(20), kPMLRowObjects[20].itemLength, 1, 3, nullptr, 0},  // 20
    {},  // 21
    {Item(22), kPMLRowObjects[22].itemLength, 8, 5, kRow22EventsB, 1},  // 22
    {},  // 23
    {},  // 24
    {},  // 25
    {},  // 26
    {Item(27), kPMLRowObjects[27].itemLength, 8, 5, kRow27EventsB, 1},  // 27
    {},  // 28
    {Item(29), kPMLRowObjects[29].itemLength, 4, 1, nullptr, 0},  // 29
    {Item(30), kPMLRowObjects[30].itemLength, 2, 3, nullptr, 0},  // 30
    {},  // 31
    {},  // 32
    {},  // 33
    {},  // 34
    {},  // 35
    {},  // 36
    {},  // 37
}};

// The shortest set together with kTable32: nothing is filled between rows 20 and 29, nor after 29.
// Rows 10 and 12 therefore use the longer lists that carry events 14 and 39, which elsewhere
// belong to rows 22 and 27.
constexpr PMLObjectTable kTable16 = {{
    {Item(0), kPMLRowObjects[0].itemLength, 8, 1, nullptr, 0},  // 0
    {Item(1), kPMLRowObjects[1].itemLength, 1, 2, nullptr, 0},  // 1
    {Item(2), kPMLRowObjects[2].itemLength, 1, 2, nullptr, 0},  // 2
    {Item(3), kPMLRowObjects[3].itemLength, 2, 1, nullptr, 0},  // 3
    {Item(4), kPMLRowObjects[4].itemLength, 4, 1, nullptr, 0},  // 4
    {Item(5), kPMLRowObjects[5].itemLength, 4, 1, nullptr, 0},  // 5
    {Item(6), kPMLRowObjects[6].itemLength, 2, 2, nullptr, 0},  // 6
    {Item(7), kPMLRowObjects[7].itemLength, 2, 1, nullptr, 0},  // 7
    {},  // 8
    {},  // 9
    {Item(10), kPMLRowObjects[10].itemLength, 8, 5, kRow10EventsB, 5},  // 10
    {Item(11), kPMLRowObjects[11].itemLength, 2, 5, kRow11EventsA, 1},  // 11
    {Item(12), kPMLRowObjects[12].itemLength, 8, 5, kRow12EventsB, 2},  // 12
    {Item(13), kPMLRowObjects[13].itemLength, 2, 1, nullptr, 0},  // 13
    {Item(14), kPMLRowObjects[14].itemLength, 2, 1, nullptr, 0},  // 14
    {Item(15), kPMLRowObjects[15].itemLength, 2, 1, nullptr, 0},  // 15
    {},  // 16
    {},  // 17
    {Item(18), kPMLRowObjects[18].itemLength, 2, 1, nullptr, 0},  // 18
    {Item(19), kPMLRowObjects[19].itemLength, 2, 1, nullptr, 0},  // 19
    {Item(20), kPMLRowObjects[20].itemLength, 1, 3, nullptr, 0},  // 20
    {},  // 21
    {},  // 22
    {},  // 23
    {},  // 24
    {},  // 25
    {},  // 26
    {},  // 27
    {},  // 28
    {Item(29), kPMLRowObjects[29].itemLength, 4, 1, nullptr, 0},  // 29
    {},  // 30
    {},  // 31
    {},  // 32
    {},  // 33
    {},  // 34
    {},  // 35
    {},  // 36
    {},  // 37
}};

// Entry for entry the same as kTable16, but a separate object with its own address. A change meant
// for both selectors has to be made in both tables.
constexpr PMLObjectTable kTable32 = {{
    {Item(0), kPMLRowObjects[0].itemLength, 8, 1, nullptr, 0},  // 0
    {Item(1), kPMLRowObjects[1].itemLength, 1, 2, nullptr, 0},  // 1
    {Item(2), kPMLRowObjects[2].itemLength, 1, 2, nullptr, 0},  // 2
    {Item(3), kPMLRowObjects[3].itemLength, 2, 1, nullptr, 0},  // 3
    {Item(4), kPMLRowObjects[4].itemLength, 4, 1, nullptr, 0},  // 4
    {Item(5), kPMLRowObjects[5].itemLength, 4, 1, nullptr, 0},  // 5
    {Item(6), kPMLRowObjects[6].itemLength, 2, 2, nullptr, 0},  // 6
    {Item(7), kPMLRowObjects[7].itemLength, 2, 1, nullptr, 0},  // 7
    {},  // 8
    {},  // 9
    {Item(10), kPMLRowObjects[10].itemLength, 8, 5, kRow10EventsB, 5},  // 10
    {Item(11), kPMLRowObjects[11].itemLength, 2, 5, kRow11EventsA, 1},  // 11
    {Item(12), kPMLRowObjects[12].itemLength, 8, 5, kRow12EventsB, 2},  // 12
    {Item(13), kPMLRowObjects[13].itemLength, 2, 1, nullptr, 0},  // 13
    {Item(14), kPMLRowObjects[14].itemLength, 2, 1, nullptr, 0},  // 14
    {Item(15), kPMLRowObjects[15].itemLength, 2, 1, nullptr, 0},  // 15
    {},  // 16
    {},  // 17
    {Item(18), kPMLRowObjects[18].itemLength, 2, 1, nullptr, 0},  // 18
    {Item(19), kPMLRowObjects[19].itemLength, 2, 1, nullptr, 0},  // 19
    {Item(20), kPMLRowObjects[20].itemLength, 1, 3, nullptr, 0},  // 20
    {},  // 21
    {},  // 22
    {},  // 23
    {},  // 24
    {},  // 25
    {},  // 26
    {},  // 27
    {},  // 28
    {Item(29), kPMLRowObjects[29].itemLength, 4, 1, nullptr, 0},  // 29
    {},  // 30
    {},  // 31
    {},  // 32
    {},  // 33
    {},  // 34
    {},  // 35
    {},  // 36
    {},  // 37
}};

// Matches kTable2 except in two places: row 10 uses the list without event 19, and row 35 is
// filled and brings that event back along with 51 and 52. These two differences belong together;
// undoing one would lose event 19 or list it twice.
constexpr PMLObjectTable kTable64 = {{
    {Item(0), kPMLRowObjects[0].itemLength, 8, 1, nullptr, 0},  // 0
    {Item(1), kPMLRowObjects[1].itemLength, 1, 2, nullptr, 0},  // 1
    {Item(2), kPMLRowObjects[2].itemLength, 1, 2, nullptr, 0},  // 2
    {Item(3), kPMLRowObjects[3].itemLength, 2, 1, nullptr, 0},  // 3
    {Item(4), kPMLRowObjects[4].itemLength, 4, 1, nullptr, 0},  // 4
    {Item(5), kPMLRowObjects[5].itemLength, 4, 1, nullptr, 0},  // 5
    {Item(6), kPMLRowObjects[6].itemLength, 2, 2, nullptr, 0},  // 6
    {Item(7), kPMLRowObjects[7].itemLength, 2, 1, nullptr, 0},  // 7
    {},  // 8
    {},  // 9
    {Item(10), kPMLRowObjects[10].itemLength, 8, 5, kEvents10c, 3},  // 10
    {Item(11), kPMLRowObjects[11].itemLength, 2, 5, kRow11EventsA, 1},  // 11
    {Item(12), kPMLRowObjects[12].itemLength, 8, 5, kRow12EventsA, 1},  // 12
    {Item(13), kPMLRowObjects[13].itemLength, 2, 1, nullptr, 0},  // 13
    {Item(14), kPMLRowObjects[14].itemLength, 2, 1, nullptr, 0},  // 14
    {Item(15), kPMLRowObjects[15].itemLength, 2, 1, nullptr, 0},  // 15
    {Item(16), kPMLRowObjects[16].itemLength, 2, 5, kRow16EventsA, 1},  // 16
    {Item(17), kPMLRowObjects[17].itemLength, 1, 3, nullptr, 0},  // 17
    {Item(18), kPMLRowObjects[18].itemLength, 2, 1, nullptr, 0},  // 18
    {Item(19), kPMLRowObjects[19].itemLength, 2, 1, nullptr, 0},  // 19
    {Item(20), kPMLRowObjects[20].itemLength, 1, 3, nullptr, 0},  // 20
    {Item(21), kPMLRowObjects[21].itemLength, 8, 3, kRow21EventsA, 2},  // 21
    {Item(22), kPMLRowObjects[22].itemLength, 8, 5, kRow22EventsA, 2},  // 22
    {Item(23), kPMLRowObjects[23].itemLength, 8, 5, kRow23EventsB, 1},  // 23
    {},  // 24
    {},  // 25
    {},  // 26
    {Item(27), kPMLRowObjects[27].itemLength, 8, 5, kRow27EventsA, 2},  // 27
    {},  // 28
    {Item(29), kPMLRowObjects[29].itemLength, 4, 1, nullptr, 0},  // 29
    {},  // 30
    {Item(31), kPMLRowObjects[31].itemLength, 4, 1, nullptr, 0},  // 31
    {Item(32), kPMLRowObjects[32].itemLength, 2, 3, nullptr, 0},  // 32
    {Item(33), kPMLRowObjects[33].itemLength, 2, 3, nullptr, 0},  // 33
    {},  // 34
    {Item(35), kPMLRowObjects[35].itemLength, 8, 5, kRow35EventsA, 3},  // 35
    {},  // 36
    {},  // 37
}};

// Follows kTable64 but leaves rows 29 and 31 empty and is the only table to fill rows 36 and 37.
// None of these four rows has events, so both tables list the same event numbers.
constexpr PMLObjectTable kTable128 = {{
    {Item(0), kPMLRowObjects[0].itemLength, 8, 1, nullptr, 0},  // 0
    {Item(1), kPMLRowObjects[1].itemLength, 1, 2, nullptr, 0},  // 1
    {Item(2), kPMLRowObjects[2].itemLength, 1, 2, nullptr, 0},  // 2
    {Item(3), kPMLRowObjects[3].itemLength, 2, 1, nullptr, 0},  // 3
    {Item(4), kPMLRowObjects[4].itemLength, 4, 1, nullptr, 0},  // 4
    {Item(5), kPMLRowObjects[5].itemLength, 4, 1, nullptr, 0},  // 5
    {Item(6), kPMLRowObjects[6].itemLength, 2, 2, nullptr, 0},  // 6
    {Item(7), kPMLRowObjects[7].itemLength, 2, 1, nullptr, 0},  // 7
    {},  // 8
    {},  // 9
    {Item(10), kPMLRowObjects[10].itemLength, 8, 5, kEvents10c, 3},  // 10
    {Item(11), kPMLRowObjects[11].itemLength, 2, 5, kRow11EventsA, 1},  // 11
    {Item(12), kPMLRowObjects[12].itemLength, 8, 5, kRow12EventsA, 1},  // 12
    {Item(13), kPMLRowObjects[13].itemLength, 2, 1, nullptr, 0},  // 13
    {Item(14), kPMLRowObjects[14].itemLength, 2, 1, nullptr, 0},  // 14
    {Item(15), kPMLRowObjects[15].itemLength, 2, 1, nullptr, 0},  // 15
    {Item(16), kPMLRowObjects[16].itemLength, 2, 5, kRow16EventsA, 1},  // 16
    {Item(17), kPMLRowObjects[17].itemLength, 1, 3, nullptr, 0},  // 17
    {Item(18), kPMLRowObjects[18].itemLength, 2, 1, nullptr, 0},  // 18
    {Item(19), kPMLRowObjects[19].itemLength, 2, 1, nullptr, 0},  // 19
    {Item(20), kPMLRowObjects[20].itemLength, 1, 3, nullptr, 0},  // 20
    {Item(21), kPMLRowObjects[21].itemLength, 8, 3, kRow21EventsA, 2},  // 21
    {Item(22), kPMLRowObjects[22].itemLength, 8, 5, kRow22EventsA, 2},  // 22
    {Item(23), kPMLRowObjects[23].itemLength, 8, 5, kRow23EventsB, 1},  // 23
    {},  // 24
    {},  // 25
    {},  // 26
    {Item(27), kPMLRowObjects[27].itemLength, 8, 5, kRow27EventsA, 2},  // 27
    {},  // 28
    {},  // 29
    {},  // 30
    {},  // 31
    {Item(32), kPMLRowObjects[32].itemLength, 2, 3, nullptr, 0},  // 32
    {Item(33), kPMLRowObjects[33].itemLength, 2, 3, nullptr, 0},  // 33
    {},  // 34
    {Item(35), kPMLRowObjects[35].itemLength, 8, 5, kRow35EventsA, 3},  // 35
    {Item(36), kPMLRowObjects[36].itemLength, 8, 1, nullptr, 0},  // 36
    {Item(37), kPMLRowObjects[37].itemLength, 8, 1, nullptr, 0},  // 37
}};

}  // namespace

// Matches the selector exactly and does not treat it as a set of flags: 2 gives kTable2, but 3
// gives null rather than a blend of tables 1 and 2. The result points to a constant with static
// lifetime, so it stays valid while the module is loaded and must not be freed.
const PMLObjectTable* PMLTableFor(uint32_t selector) {
  switch (selector) {
    case 1:
      return &kTable1;
    case 2:
      return &kTable2;
    case 4:
      return &kTable4;
    case 16:
      return &kTable16;
    case 32:
      return &kTable32;
    case 64:
      return &kTable64;
    case 128:
      return &kTable128;
    // Reached for 0, for 8, which has no table, and for combined bits. Callers must test for null
    // before indexing rows.
    default:
      return nullptr;
  }
}
