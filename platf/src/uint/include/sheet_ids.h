// The numeric ids the property pages find in the sheet resource library
// (sheetres): templates, controls, strings, icons and bitmaps.
#pragma once

#include <cstdint>

namespace sheetid {

// Dialog templates.
inline constexpr unsigned kSetupTemplate = 130, kFeaturesTemplate = 131, kAboutTemplate = 133,
                          kColorTemplate = 135, kColorOptionsTemplate = 136, kCustomPaperTemplate = 150,
                          kGrayOptionsTemplate = 504, kServiceTemplate = 1500;

// Buttons every page has.
inline constexpr int kDefaults = 247, kHelp = 248;

// Setup page.
inline constexpr int kBannerRadio = 382, kCutSheetRadio = 383;             // group starts at 383
inline constexpr int kPresentationRadio = 351, kNormalRadio = 350, kDraftRadio = 352;  // group starts at 351
inline constexpr int kBannerIcon = 405, kCutSheetIcon = 406, kDraftIcon = 372, kNormalIcon = 370,
                     kPresentationIcon = 371;
inline constexpr int kPaperList = 436, kMediaList = 305;

// Custom paper dialog.
inline constexpr int kCustomWidth = 1017, kCustomHeight = 1019, kInchesRadio = 1021, kMillimetresRadio = 1022;

// Features page.
inline constexpr int kPortraitRadio = 380, kLandscapeRadio = 381;               // group starts at 380
inline constexpr int kNoDuplexRadio = 573, kBookRadio = 574, kTabletRadio = 575;  // group starts at 573
inline constexpr int kNoDuplexIcon = 375, kBookIcon = 376, kTabletIcon = 377, kPortraitIcon = 401,
                     kLandscapeIcon = 403;
inline constexpr int kCopies = 312, kCopiesSpin = 313, kOrdered = 310, kMirrored = 328, kModelOption = 353;

// Color page and the options dialogs.
inline constexpr int kGrayscale = 509, kColorCheck = 510, kAutomaticRadio = 512, kManualRadio = 506,
                     kOptions = 508;  // group starts at 512
inline constexpr int kLevelSlider = 517;

// About page.
inline constexpr int kVersionText = 1000, kModelText = 576, kPicture = 577;

// Services page: buttons 1 to 4.
inline constexpr int kServiceButtonFirst = 1502, kServiceButtonCount = 4;

// Strings.
inline constexpr unsigned kMediaNameFirst = 512;  // 512 + media code for codes 1 to 8, else 512
inline constexpr unsigned kModelTextGeneric = 547, kModelText21 = 549, kModelText25 = 553;

// Icons.
inline constexpr unsigned kCutSheetIconId = 333, kBannerIconId = 334, kPresentationIconId = 335,
                          kNormalIconId = 336, kDraftIconId = 337, kPortraitIconId = 609,
                          kLandscapeIconId = 610, kNoDuplexIconId = 660, kBookIconId = 661, kTabletIconId = 662;

// Bitmaps.
inline constexpr unsigned kPicture21 = 101, kPictureGeneric = 340;

// drvui's own icon, shown in the sheets' headers.
inline constexpr unsigned kSheetIcon = 64082;

// Help contexts of the pages (letter 'D').
inline constexpr int kHelpLetter = 'D';
inline constexpr int kSetupHelp = 50, kFeaturesHelp = 51, kServiceHelp = 52, kColorOptionsHelp = 53,
                     kGrayOptionsHelp = 54, kCustomPaperHelp = 55, kColorHelp = 56;

}  // namespace sheetid
