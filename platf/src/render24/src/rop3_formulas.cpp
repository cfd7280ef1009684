// Reverse-Polish formulas of the ternary raster operations 0x00-0x7F, from the
// published table; codes from 0x80 are derived from their complements.
#include "rop3_formulas.h"

namespace render24 {

// Maps each code below 0x80, used as the index, to a formula read left to right: P, S, D and 0
// push a value, n inverts the top one, and a, o and x combine the top two. With P = 0xF0, S = 0xCC
// and D = 0xAA a formula yields its own index: "PSDnaon" goes 0x55, 0x44, 0xF4, 0x0B, which is
// entry 11. Order therefore matters. The longest entry has 11 characters, and Rop3Formula's
// 14-byte buffer must also hold an added n and the terminator.
const char* const kRop3Formulas[128] = {
    "0", "DPSoon", "DPSona", "PSon", "SDPona", "DPon", "PDSxnon", "PDSaon", "SDPnaa", "PDSxon",
    "DPna", "PSDnaon", "SPna", "PDSnaon", "PDSonon", "Pn", "PDSona", "DSon", "SDPxnon", "SDPaon",
    "DPSxnon", "DPSaon", "PSDPSanaxx", "SSPxDSxaxn", "SPxPDxa", "SDPSanaxn", "PDSPaox", "SDPSxaxn",
    "PSDPaox", "DSPDxaxn", "PDSox", "PDSoan", "DPSnaa", "SDPxon", "DSna", "SPDnaon", "SPxDSxa",
    "PDSPanaxn", "SDPSaox", "SDPSxnox", "DPSxa", "PSDPSaoxxn", "DPSana", "SSPxPDxaxn", "SPDSoax",
    "PSDnox", "PSDPxox", "PSDnoan", "PSna", "SDPnaon", "SDPSoox", "Sn", "SPDSaox", "SPDSxnox",
    "SDPox", "SDPoan", "PSDPoax", "SPDnox", "SPDSxox", "SPDnoan", "PSx", "SPDSonox", "SPDSnaox",
    "PSan", "PSDnaa", "DPSxon", "SDxPDxa", "SPDSanaxn", "SDna", "DPSnaon", "DSPDaox", "PSDPxaxn",
    "SDPxa", "PDSPDaoxxn", "DPSDoax", "PDSnox", "SDPana", "SSPxDSxoxn", "PDSPxox", "PDSnoan",
    "PDna", "DSPnaon", "DPSDaox", "SPDSxaxn", "DPSonon", "Dn", "DPSox", "DPSoan", "PDSPoax",
    "DPSnox", "DPx", "DPSDonox", "DPSDxox", "DPSnoan", "DPSDnaox", "DPan", "PDSxa", "DSPDSaoxxn",
    "DSPDoax", "SDPnox", "SDPSoax", "DSPnox", "DSx", "SDPSonox", "DSPDSonoxxn", "PDSxxn", "DPSax",
    "PSDPSoaxxn", "SDPax", "PDSPDoaxxn", "SDPSnoax", "PDSxnan", "PDSana", "SSDxPDxaxn", "SDPSxox",
    "SDPnoan", "DSPDxox", "DSPnoan", "SDPSnaox", "DSan", "PDSax", "DSPDSoaxxn", "DPSDnoax",
    "SDPxnan", "SPDSnoax", "DPSxnan", "SPxDSxo", "DPSaan",
};

}  // namespace render24
