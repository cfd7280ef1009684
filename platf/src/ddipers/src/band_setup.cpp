// The first-band page set-up.
#include "ddi_page.h"

LONG DDIPage::NextBand(DeviceContext*) { return 0; }
LONG DDIPage::NBBannerHack(DeviceContext*) { return 0; }
void DDIPage::NBDetermineMonoColorAndGray(DeviceContext*, int* mono, int* colour, int* grey) {
  *mono = 1;
  *colour = 0;
  *grey = 0;
}
LONG DDIPage::NBDoTestAuto(DeviceContext*) { return 0; }
void DDIPage::NBDeterminePageNumColors(DeviceContext*, int, int) {}
LONG DDIPage::NBSetupPrintModes(DeviceContext*, int, int) { return 0; }
LONG DDIPage::NBResBitDepthRenderCalc(DeviceContext*) { return 0; }
LONG DDIPage::NBSetupAndOpenWCPS(DeviceContext*) { return 0; }
void DDIPage::NBCalcPageinfo(PAGESTUFFtag*, int) {}
void DDIPage::NBCalcClogpageinfo(PAGESTUFFtag*, int) {}
void DDIPage::NBCalcKlogpageinfo(PAGESTUFFtag*, const PAGESTUFFtag*, int) {}
LONG DDIPage::NBOpenRBPage(DeviceContext*, PAGESTUFFtag*, void**, uint32_t) { return 0; }
uint8_t DDIPage::ResToPattFac(uint16_t resolution) {
  const unsigned f = (unsigned(resolution) + 75) / 150;
  return uint8_t(f < 1 ? 1 : f);
}
