// The seven printer-management object tables: which objects the binder
// watches, how it reads them and which events their values raise.
#include "pml_tables.h"

namespace {

// Identifiers as PML items: type 0 and the length, then the bytes.
constexpr BYTE kItem0[] = {0x00, 4, 1, 1, 2, 4};  // 1.1.2.4
constexpr BYTE kItem1[] = {0x00, 4, 1, 1, 2, 6};  // 1.1.2.6
constexpr BYTE kItem2[] = {0x00, 4, 1, 1, 2, 11};  // 1.1.2.11
constexpr BYTE kItem3[] = {0x00, 4, 1, 1, 2, 21};  // 1.1.2.21
constexpr BYTE kItem4[] = {0x00, 4, 1, 1, 3, 2};  // 1.1.3.2
constexpr BYTE kItem5[] = {0x00, 4, 1, 1, 3, 6};  // 1.1.3.6
constexpr BYTE kItem6[] = {0x00, 5, 1, 1, 6, 1, 2};  // 1.1.6.1.2
constexpr BYTE kItem7[] = {0x00, 5, 1, 1, 11, 1, 2};  // 1.1.11.1.2
constexpr BYTE kItem9[] = {0x00, 5, 1, 3, 3, 2, 4};  // 1.3.3.2.4
constexpr BYTE kItem10[] = {0x00, 5, 1, 4, 1, 2, 1};  // 1.4.1.2.1
constexpr BYTE kItem11[] = {0x00, 5, 1, 4, 1, 2, 5};  // 1.4.1.2.5
constexpr BYTE kItem12[] = {0x00, 5, 1, 4, 1, 2, 8};  // 1.4.1.2.8
constexpr BYTE kItem13[] = {0x00, 5, 1, 4, 1, 2, 14};  // 1.4.1.2.14
constexpr BYTE kItem14[] = {0x00, 5, 1, 4, 1, 2, 15};  // 1.4.1.2.15
constexpr BYTE kItem15[] = {0x00, 5, 1, 4, 1, 2, 17};  // 1.4.1.2.17
constexpr BYTE kItem16[] = {0x00, 5, 1, 4, 1, 2, 19};  // 1.4.1.2.19
constexpr BYTE kItem17[] = {0x00, 5, 1, 4, 1, 2, 20};  // 1.4.1.2.20
constexpr BYTE kItem18[] = {0x00, 7, 1, 4, 1, 4, 3, 1, 5};  // 1.4.1.4.3.1.5
constexpr BYTE kItem19[] = {0x00, 7, 1, 4, 1, 4, 3, 1, 6};  // 1.4.1.4.3.1.6
constexpr BYTE kItem20[] = {0x00, 6, 1, 4, 1, 5, 1, 1};  // 1.4.1.5.1.1
constexpr BYTE kItem21[] = {0x00, 6, 1, 4, 1, 5, 1, 4};  // 1.4.1.5.1.4
constexpr BYTE kItem22[] = {0x00, 6, 1, 4, 1, 5, 2, 3};  // 1.4.1.5.2.3
constexpr BYTE kItem23[] = {0x00, 6, 1, 4, 1, 5, 2, 4};  // 1.4.1.5.2.4
constexpr BYTE kItem24[] = {0x00, 6, 1, 4, 1, 5, 2, 6};  // 1.4.1.5.2.6
constexpr BYTE kItem27[] = {0x00, 6, 1, 4, 1, 5, 2, 10};  // 1.4.1.5.2.10
constexpr BYTE kItem28[] = {0x00, 6, 1, 4, 1, 5, 2, 11};  // 1.4.1.5.2.11
constexpr BYTE kItem29[] = {0x00, 7, 1, 4, 1, 5, 3, 1, 1};  // 1.4.1.5.3.1.1
constexpr BYTE kItem30[] = {0x00, 7, 1, 4, 1, 5, 3, 1, 7};  // 1.4.1.5.3.1.7
constexpr BYTE kItem31[] = {0x00, 7, 1, 4, 1, 5, 3, 2, 1};  // 1.4.1.5.3.2.1
constexpr BYTE kItem32[] = {0x00, 7, 1, 4, 1, 5, 3, 2, 5};  // 1.4.1.5.3.2.5
constexpr BYTE kItem33[] = {0x00, 7, 1, 4, 1, 5, 3, 2, 6};  // 1.4.1.5.3.2.6
constexpr BYTE kItem35[] = {0x00, 5, 1, 4, 1, 2, 4};  // 1.4.1.2.4
constexpr BYTE kItem36[] = {0x00, 7, 1, 4, 1, 5, 3, 1, 3};  // 1.4.1.5.3.1.3
constexpr BYTE kItem37[] = {0x00, 7, 1, 4, 1, 5, 3, 2, 3};  // 1.4.1.5.3.2.3

// Event rows: event, test, mask, value.
constexpr PMLEventRow kRow6EventsA[] = {{1, kTestOnTrap, 0x0, 0x0}};
constexpr PMLEventRow kRow9EventsA[] = {{25, kTestOnTrap, 0x0, 0x0}};
constexpr PMLEventRow kRow10EventsA[] = {{10, kTestMasked, 0x1, 0x1}, {19, kTestMasked, 0x400, 0x400}, {18, kTestMasked, 0x1000, 0x1000}, {2, kTestMasked, 0x4000, 0x4000}};
constexpr PMLEventRow kRow11EventsA[] = {{6, kTestOnTrap, 0x0, 0x0}};
constexpr PMLEventRow kRow16EventsA[] = {{43, kTestOnTrap, 0x0, 0x0}};
constexpr PMLEventRow kRow21EventsA[] = {{22, kTestMasked, 0x1, 0x0}, {23, kTestMasked, 0x2, 0x0}};
constexpr PMLEventRow kRow22EventsA[] = {{14, kTestMasked, 0x1, 0x1}, {15, kTestMasked, 0x2, 0x2}};
constexpr PMLEventRow kRow23EventsA[] = {{16, kTestMasked, 0x1, 0x1}, {17, kTestMasked, 0x2, 0x2}};
constexpr PMLEventRow kRow24EventsA[] = {{12, kTestMasked, 0x1, 0x1}, {13, kTestMasked, 0x2, 0x2}};
constexpr PMLEventRow kRow27EventsA[] = {{39, kTestMasked, 0x1, 0x1}, {40, kTestMasked, 0x2, 0x2}};
constexpr PMLEventRow kRow28EventsA[] = {{41, kTestMasked, 0x1, 0x1}, {42, kTestMasked, 0x2, 0x2}};
constexpr PMLEventRow kRow12EventsA[] = {{11, kTestMasked, 0x1, 0x1}};
constexpr PMLEventRow kRow23EventsB[] = {{17, kTestMasked, 0x2, 0x2}};
constexpr PMLEventRow kRow22EventsB[] = {{14, kTestMasked, 0x1, 0x1}};
constexpr PMLEventRow kRow27EventsB[] = {{38, kTestMasked, 0x1, 0x1}};
constexpr PMLEventRow kRow10EventsB[] = {{10, kTestMasked, 0x1, 0x1}, {14, kTestMasked, 0x40, 0x40}, {19, kTestMasked, 0x400, 0x400}, {18, kTestMasked, 0x1000, 0x1000}, {2, kTestMasked, 0x4000, 0x4000}};
constexpr PMLEventRow kRow12EventsB[] = {{11, kTestMasked, 0x1, 0x1}, {39, kTestMasked, 0x10, 0x10}};
constexpr PMLEventRow kEvents10c[] = {{10, kTestMasked, 0x1, 0x1}, {18, kTestMasked, 0x1000, 0x1000}, {2, kTestMasked, 0x4000, 0x4000}};
constexpr PMLEventRow kRow35EventsA[] = {{19, kTestMasked, 0x2, 0x2}, {51, kTestMasked, 0x20, 0x20}, {52, kTestMasked, 0x40, 0x40}};

constexpr PMLObjectTable kTable1 = {{
    {kItem0, sizeof kItem0, 8, 1, nullptr, 0},  // 0
    {kItem1, sizeof kItem1, 1, 2, nullptr, 0},  // 1
    {kItem2, sizeof kItem2, 1, 2, nullptr, 0},  // 2
    {kItem3, sizeof kItem3, 2, 1, nullptr, 0},  // 3
    {kItem4, sizeof kItem4, 4, 1, nullptr, 0},  // 4
    {kItem5, sizeof kItem5, 4, 1, nullptr, 0},  // 5
    {kItem6, sizeof kItem6, 2, 6, kRow6EventsA, 1},  // 6
    {kItem7, sizeof kItem7, 2, 1, nullptr, 0},  // 7
    {},  // 8
    {kItem9, sizeof kItem9, 2, 5, kRow9EventsA, 1},  // 9
    {kItem10, sizeof kItem10, 8, 5, kRow10EventsA, 4},  // 10
    {kItem11, sizeof kItem11, 2, 5, kRow11EventsA, 1},  // 11
    {},  // 12
    {kItem13, sizeof kItem13, 2, 1, nullptr, 0},  // 13
    {kItem14, sizeof kItem14, 2, 1, nullptr, 0},  // 14
    {kItem15, sizeof kItem15, 2, 1, nullptr, 0},  // 15
    {kItem16, sizeof kItem16, 2, 5, kRow16EventsA, 1},  // 16
    {kItem17, sizeof kItem17, 1, 3, nullptr, 0},  // 17
    {kItem18, sizeof kItem18, 2, 1, nullptr, 0},  // 18
    {kItem19, sizeof kItem19, 2, 1, nullptr, 0},  // 19
    {kItem20, sizeof kItem20, 1, 3, nullptr, 0},  // 20
    {kItem21, sizeof kItem21, 8, 7, kRow21EventsA, 2},  // 21
    {kItem22, sizeof kItem22, 8, 5, kRow22EventsA, 2},  // 22
    {kItem23, sizeof kItem23, 8, 5, kRow23EventsA, 2},  // 23
    {kItem24, sizeof kItem24, 8, 5, kRow24EventsA, 2},  // 24
    {},  // 25
    {},  // 26
    {kItem27, sizeof kItem27, 8, 5, kRow27EventsA, 2},  // 27
    {kItem28, sizeof kItem28, 8, 5, kRow28EventsA, 2},  // 28
    {kItem29, sizeof kItem29, 4, 1, nullptr, 0},  // 29
    {},  // 30
    {kItem31, sizeof kItem31, 4, 1, nullptr, 0},  // 31
    {kItem32, sizeof kItem32, 2, 3, nullptr, 0},  // 32
    {kItem33, sizeof kItem33, 2, 3, nullptr, 0},  // 33
    {},  // 34
    {},  // 35
    {},  // 36
    {},  // 37
}};

constexpr PMLObjectTable kTable2 = {{
    {kItem0, sizeof kItem0, 8, 1, nullptr, 0},  // 0
    {kItem1, sizeof kItem1, 1, 2, nullptr, 0},  // 1
    {kItem2, sizeof kItem2, 1, 2, nullptr, 0},  // 2
    {kItem3, sizeof kItem3, 2, 1, nullptr, 0},  // 3
    {kItem4, sizeof kItem4, 4, 1, nullptr, 0},  // 4
    {kItem5, sizeof kItem5, 4, 1, nullptr, 0},  // 5
    {kItem6, sizeof kItem6, 2, 2, nullptr, 0},  // 6
    {kItem7, sizeof kItem7, 2, 1, nullptr, 0},  // 7
    {},  // 8
    {},  // 9
    {kItem10, sizeof kItem10, 8, 5, kRow10EventsA, 4},  // 10
    {kItem11, sizeof kItem11, 2, 5, kRow11EventsA, 1},  // 11
    {kItem12, sizeof kItem12, 8, 5, kRow12EventsA, 1},  // 12
    {kItem13, sizeof kItem13, 2, 1, nullptr, 0},  // 13
    {kItem14, sizeof kItem14, 2, 1, nullptr, 0},  // 14
    {kItem15, sizeof kItem15, 2, 1, nullptr, 0},  // 15
    {kItem16, sizeof kItem16, 2, 5, kRow16EventsA, 1},  // 16
    {kItem17, sizeof kItem17, 1, 3, nullptr, 0},  // 17
    {kItem18, sizeof kItem18, 2, 1, nullptr, 0},  // 18
    {kItem19, sizeof kItem19, 2, 1, nullptr, 0},  // 19
    {kItem20, sizeof kItem20, 1, 3, nullptr, 0},  // 20
    {kItem21, sizeof kItem21, 8, 3, kRow21EventsA, 2},  // 21
    {kItem22, sizeof kItem22, 8, 5, kRow22EventsA, 2},  // 22
    {kItem23, sizeof kItem23, 8, 5, kRow23EventsB, 1},  // 23
    {},  // 24
    {},  // 25
    {},  // 26
    {kItem27, sizeof kItem27, 8, 5, kRow27EventsA, 2},  // 27
    {},  // 28
    {kItem29, sizeof kItem29, 4, 1, nullptr, 0},  // 29
    {},  // 30
    {kItem31, sizeof kItem31, 4, 1, nullptr, 0},  // 31
    {kItem32, sizeof kItem32, 2, 3, nullptr, 0},  // 32
    {kItem33, sizeof kItem33, 2, 3, nullptr, 0},  // 33
    {},  // 34
    {},  // 35
    {},  // 36
    {},  // 37
}};

constexpr PMLObjectTable kTable4 = {{
    {kItem0, sizeof kItem0, 8, 1, nullptr, 0},  // 0
    {kItem1, sizeof kItem1, 1, 2, nullptr, 0},  // 1
    {kItem2, sizeof kItem2, 1, 2, nullptr, 0},  // 2
    {kItem3, sizeof kItem3, 2, 1, nullptr, 0},  // 3
    {kItem4, sizeof kItem4, 4, 1, nullptr, 0},  // 4
    {kItem5, sizeof kItem5, 4, 1, nullptr, 0},  // 5
    {kItem6, sizeof kItem6, 2, 2, nullptr, 0},  // 6
    {kItem7, sizeof kItem7, 2, 1, nullptr, 0},  // 7
    {},  // 8
    {},  // 9
    {kItem10, sizeof kItem10, 8, 5, kRow10EventsA, 4},  // 10
    {kItem11, sizeof kItem11, 2, 5, kRow11EventsA, 1},  // 11
    {kItem12, sizeof kItem12, 8, 5, kRow12EventsA, 1},  // 12
    {kItem13, sizeof kItem13, 2, 1, nullptr, 0},  // 13
    {kItem14, sizeof kItem14, 2, 1, nullptr, 0},  // 14
    {kItem15, sizeof kItem15, 2, 1, nullptr, 0},  // 15
    {kItem16, sizeof kItem16, 2, 5, kRow16EventsA, 1},  // 16
    {kItem17, sizeof kItem17, 1, 3, nullptr, 0},  // 17
    {kItem18, sizeof kItem18, 2, 1, nullptr, 0},  // 18
    {kItem19, sizeof kItem19, 2, 1, nullptr, 0},  // 19
    {kItem20, sizeof kItem20, 1, 3, nullptr, 0},  // 20
    {},  // 21
    {kItem22, sizeof kItem22, 8, 5, kRow22EventsB, 1},  // 22
    {},  // 23
    {},  // 24
    {},  // 25
    {},  // 26
    {kItem27, sizeof kItem27, 8, 5, kRow27EventsB, 1},  // 27
    {},  // 28
    {kItem29, sizeof kItem29, 4, 1, nullptr, 0},  // 29
    {kItem30, sizeof kItem30, 2, 3, nullptr, 0},  // 30
    {},  // 31
    {},  // 32
    {},  // 33
    {},  // 34
    {},  // 35
    {},  // 36
    {},  // 37
}};

constexpr PMLObjectTable kTable16 = {{
    {kItem0, sizeof kItem0, 8, 1, nullptr, 0},  // 0
    {kItem1, sizeof kItem1, 1, 2, nullptr, 0},  // 1
    {kItem2, sizeof kItem2, 1, 2, nullptr, 0},  // 2
    {kItem3, sizeof kItem3, 2, 1, nullptr, 0},  // 3
    {kItem4, sizeof kItem4, 4, 1, nullptr, 0},  // 4
    {kItem5, sizeof kItem5, 4, 1, nullptr, 0},  // 5
    {kItem6, sizeof kItem6, 2, 2, nullptr, 0},  // 6
    {kItem7, sizeof kItem7, 2, 1, nullptr, 0},  // 7
    {},  // 8
    {},  // 9
    {kItem10, sizeof kItem10, 8, 5, kRow10EventsB, 5},  // 10
    {kItem11, sizeof kItem11, 2, 5, kRow11EventsA, 1},  // 11
    {kItem12, sizeof kItem12, 8, 5, kRow12EventsB, 2},  // 12
    {kItem13, sizeof kItem13, 2, 1, nullptr, 0},  // 13
    {kItem14, sizeof kItem14, 2, 1, nullptr, 0},  // 14
    {kItem15, sizeof kItem15, 2, 1, nullptr, 0},  // 15
    {},  // 16
    {},  // 17
    {kItem18, sizeof kItem18, 2, 1, nullptr, 0},  // 18
    {kItem19, sizeof kItem19, 2, 1, nullptr, 0},  // 19
    {kItem20, sizeof kItem20, 1, 3, nullptr, 0},  // 20
    {},  // 21
    {},  // 22
    {},  // 23
    {},  // 24
    {},  // 25
    {},  // 26
    {},  // 27
    {},  // 28
    {kItem29, sizeof kItem29, 4, 1, nullptr, 0},  // 29
    {},  // 30
    {},  // 31
    {},  // 32
    {},  // 33
    {},  // 34
    {},  // 35
    {},  // 36
    {},  // 37
}};

constexpr PMLObjectTable kTable32 = {{
    {kItem0, sizeof kItem0, 8, 1, nullptr, 0},  // 0
    {kItem1, sizeof kItem1, 1, 2, nullptr, 0},  // 1
    {kItem2, sizeof kItem2, 1, 2, nullptr, 0},  // 2
    {kItem3, sizeof kItem3, 2, 1, nullptr, 0},  // 3
    {kItem4, sizeof kItem4, 4, 1, nullptr, 0},  // 4
    {kItem5, sizeof kItem5, 4, 1, nullptr, 0},  // 5
    {kItem6, sizeof kItem6, 2, 2, nullptr, 0},  // 6
    {kItem7, sizeof kItem7, 2, 1, nullptr, 0},  // 7
    {},  // 8
    {},  // 9
    {kItem10, sizeof kItem10, 8, 5, kRow10EventsB, 5},  // 10
    {kItem11, sizeof kItem11, 2, 5, kRow11EventsA, 1},  // 11
    {kItem12, sizeof kItem12, 8, 5, kRow12EventsB, 2},  // 12
    {kItem13, sizeof kItem13, 2, 1, nullptr, 0},  // 13
    {kItem14, sizeof kItem14, 2, 1, nullptr, 0},  // 14
    {kItem15, sizeof kItem15, 2, 1, nullptr, 0},  // 15
    {},  // 16
    {},  // 17
    {kItem18, sizeof kItem18, 2, 1, nullptr, 0},  // 18
    {kItem19, sizeof kItem19, 2, 1, nullptr, 0},  // 19
    {kItem20, sizeof kItem20, 1, 3, nullptr, 0},  // 20
    {},  // 21
    {},  // 22
    {},  // 23
    {},  // 24
    {},  // 25
    {},  // 26
    {},  // 27
    {},  // 28
    {kItem29, sizeof kItem29, 4, 1, nullptr, 0},  // 29
    {},  // 30
    {},  // 31
    {},  // 32
    {},  // 33
    {},  // 34
    {},  // 35
    {},  // 36
    {},  // 37
}};

constexpr PMLObjectTable kTable64 = {{
    {kItem0, sizeof kItem0, 8, 1, nullptr, 0},  // 0
    {kItem1, sizeof kItem1, 1, 2, nullptr, 0},  // 1
    {kItem2, sizeof kItem2, 1, 2, nullptr, 0},  // 2
    {kItem3, sizeof kItem3, 2, 1, nullptr, 0},  // 3
    {kItem4, sizeof kItem4, 4, 1, nullptr, 0},  // 4
    {kItem5, sizeof kItem5, 4, 1, nullptr, 0},  // 5
    {kItem6, sizeof kItem6, 2, 2, nullptr, 0},  // 6
    {kItem7, sizeof kItem7, 2, 1, nullptr, 0},  // 7
    {},  // 8
    {},  // 9
    {kItem10, sizeof kItem10, 8, 5, kEvents10c, 3},  // 10
    {kItem11, sizeof kItem11, 2, 5, kRow11EventsA, 1},  // 11
    {kItem12, sizeof kItem12, 8, 5, kRow12EventsA, 1},  // 12
    {kItem13, sizeof kItem13, 2, 1, nullptr, 0},  // 13
    {kItem14, sizeof kItem14, 2, 1, nullptr, 0},  // 14
    {kItem15, sizeof kItem15, 2, 1, nullptr, 0},  // 15
    {kItem16, sizeof kItem16, 2, 5, kRow16EventsA, 1},  // 16
    {kItem17, sizeof kItem17, 1, 3, nullptr, 0},  // 17
    {kItem18, sizeof kItem18, 2, 1, nullptr, 0},  // 18
    {kItem19, sizeof kItem19, 2, 1, nullptr, 0},  // 19
    {kItem20, sizeof kItem20, 1, 3, nullptr, 0},  // 20
    {kItem21, sizeof kItem21, 8, 3, kRow21EventsA, 2},  // 21
    {kItem22, sizeof kItem22, 8, 5, kRow22EventsA, 2},  // 22
    {kItem23, sizeof kItem23, 8, 5, kRow23EventsB, 1},  // 23
    {},  // 24
    {},  // 25
    {},  // 26
    {kItem27, sizeof kItem27, 8, 5, kRow27EventsA, 2},  // 27
    {},  // 28
    {kItem29, sizeof kItem29, 4, 1, nullptr, 0},  // 29
    {},  // 30
    {kItem31, sizeof kItem31, 4, 1, nullptr, 0},  // 31
    {kItem32, sizeof kItem32, 2, 3, nullptr, 0},  // 32
    {kItem33, sizeof kItem33, 2, 3, nullptr, 0},  // 33
    {},  // 34
    {kItem35, sizeof kItem35, 8, 5, kRow35EventsA, 3},  // 35
    {},  // 36
    {},  // 37
}};

constexpr PMLObjectTable kTable128 = {{
    {kItem0, sizeof kItem0, 8, 1, nullptr, 0},  // 0
    {kItem1, sizeof kItem1, 1, 2, nullptr, 0},  // 1
    {kItem2, sizeof kItem2, 1, 2, nullptr, 0},  // 2
    {kItem3, sizeof kItem3, 2, 1, nullptr, 0},  // 3
    {kItem4, sizeof kItem4, 4, 1, nullptr, 0},  // 4
    {kItem5, sizeof kItem5, 4, 1, nullptr, 0},  // 5
    {kItem6, sizeof kItem6, 2, 2, nullptr, 0},  // 6
    {kItem7, sizeof kItem7, 2, 1, nullptr, 0},  // 7
    {},  // 8
    {},  // 9
    {kItem10, sizeof kItem10, 8, 5, kEvents10c, 3},  // 10
    {kItem11, sizeof kItem11, 2, 5, kRow11EventsA, 1},  // 11
    {kItem12, sizeof kItem12, 8, 5, kRow12EventsA, 1},  // 12
    {kItem13, sizeof kItem13, 2, 1, nullptr, 0},  // 13
    {kItem14, sizeof kItem14, 2, 1, nullptr, 0},  // 14
    {kItem15, sizeof kItem15, 2, 1, nullptr, 0},  // 15
    {kItem16, sizeof kItem16, 2, 5, kRow16EventsA, 1},  // 16
    {kItem17, sizeof kItem17, 1, 3, nullptr, 0},  // 17
    {kItem18, sizeof kItem18, 2, 1, nullptr, 0},  // 18
    {kItem19, sizeof kItem19, 2, 1, nullptr, 0},  // 19
    {kItem20, sizeof kItem20, 1, 3, nullptr, 0},  // 20
    {kItem21, sizeof kItem21, 8, 3, kRow21EventsA, 2},  // 21
    {kItem22, sizeof kItem22, 8, 5, kRow22EventsA, 2},  // 22
    {kItem23, sizeof kItem23, 8, 5, kRow23EventsB, 1},  // 23
    {},  // 24
    {},  // 25
    {},  // 26
    {kItem27, sizeof kItem27, 8, 5, kRow27EventsA, 2},  // 27
    {},  // 28
    {},  // 29
    {},  // 30
    {},  // 31
    {kItem32, sizeof kItem32, 2, 3, nullptr, 0},  // 32
    {kItem33, sizeof kItem33, 2, 3, nullptr, 0},  // 33
    {},  // 34
    {kItem35, sizeof kItem35, 8, 5, kRow35EventsA, 3},  // 35
    {kItem36, sizeof kItem36, 8, 1, nullptr, 0},  // 36
    {kItem37, sizeof kItem37, 8, 1, nullptr, 0},  // 37
}};

}  // namespace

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
    default:
      return nullptr;
  }
}
