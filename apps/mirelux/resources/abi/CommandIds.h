// Command ids of Mirelux's menus, named after what each does: the items of the menu resources and of
// the menus the program builds itself (the group pane's, the colour bar's). The numbers are those of
// the resource files; a range that the code walks by offset has first and last constants.
#pragma once

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

namespace cmd {

// The group pane's context menu.
inline constexpr int GroupConnect = 40001;
inline constexpr int GroupModify = 40002;
inline constexpr int GroupDelete = 40003;
inline constexpr int GroupInformation = 40004;
inline constexpr int GroupDisconnect = 40005;

// A screen's output settings.
inline constexpr int Environment = 40009;

// ROI tools: the pointer, then the drawing tools in the order of the ROI set's kinds.
inline constexpr int RoiPointer = 40010;
inline constexpr int RoiSpot = 40011;
inline constexpr int RoiLine = 40012;
inline constexpr int RoiRectangle = 40013;
inline constexpr int RoiEllipse = 40014;
inline constexpr int RoiPolygon = 40015;
inline constexpr int RoiSpot3x3 = 40016;
inline constexpr int RoiToolFirst = RoiSpot;
inline constexpr int RoiToolLast = RoiSpot3x3;

// ROI files, in the order of the file request's kinds.
inline constexpr int RoiLoad = 40017;
inline constexpr int RoiMergeLoad = 40018;
inline constexpr int RoiSave = 40019;
inline constexpr int RoiFileFirst = RoiLoad;
inline constexpr int RoiFileLast = RoiSave;

// Stream and display.
inline constexpr int Freeze = 40020;
inline constexpr int Live = 40021;
inline constexpr int ShowCurrentTime = 40022;
inline constexpr int ShowMinMaxTemp = 40023;
inline constexpr int ShowMinMaxMarkers = 40024;
inline constexpr int InvertPalette = 40026;
inline constexpr int Mirror = 40027;
inline constexpr int Flip = 40028;
inline constexpr int ZoomView = 40029;

// Dialogs.
inline constexpr int TemperatureFilter = 40030;
inline constexpr int TemperatureCorrection = 40032;
inline constexpr int AlarmList = 40033;
inline constexpr int FocusZoom = 40034;

// The statistics viewer and the chart windows.
inline constexpr int Statistics = 40035;
inline constexpr int ChartProfile = 40036;
inline constexpr int ChartHistogram = 40037;
inline constexpr int ChartOscilloscope = 40038;
inline constexpr int ChartTimePlot = 40039;
inline constexpr int ChartFirst = ChartProfile;
inline constexpr int ChartLast = ChartTimePlot;

// Palettes: PaletteFirst + n selects palette n.
inline constexpr int PaletteGlowbow = 40044;
inline constexpr int PaletteGrey = 40045;
inline constexpr int PaletteGrey10 = 40046;
inline constexpr int PaletteGreyRed = 40047;
inline constexpr int PaletteIron = 40048;
inline constexpr int PaletteIron10 = 40049;
inline constexpr int PaletteMedical = 40050;
inline constexpr int PaletteMidGreen = 40051;
inline constexpr int PaletteMidGrey = 40052;
inline constexpr int PaletteRain10 = 40053;
inline constexpr int PaletteRain900 = 40054;
inline constexpr int PaletteRainbow = 40055;
inline constexpr int PaletteYellow = 40056;
inline constexpr int PaletteFirst = PaletteGlowbow;
inline constexpr int PaletteLast = PaletteYellow;

// The ROI context menu: the first three for every kind but the polygon, the polygon's own after them.
inline constexpr int RoiCopy = 40057;
inline constexpr int RoiDelete = 40058;
inline constexpr int RoiProperties = 40059;
inline constexpr int PolygonAddPoint = 40060;
inline constexpr int PolygonDeletePoint = 40061;
inline constexpr int PolygonCopy = 40062;
inline constexpr int PolygonDelete = 40063;
inline constexpr int PolygonProperties = 40064;

// Isotherms: the colour bar's context menu, then the new isotherms (add types 1 to 3 in this order).
inline constexpr int IsothermDelete = 40065;
inline constexpr int IsothermProperties = 40066;
inline constexpr int IsothermInterval = 40067;
inline constexpr int IsothermAbove = 40068;
inline constexpr int IsothermBelow = 40069;
inline constexpr int IsothermMenuFirst = IsothermDelete;
inline constexpr int IsothermMenuLast = IsothermProperties;
inline constexpr int IsothermAddFirst = IsothermInterval;
inline constexpr int IsothermAddLast = IsothermBelow;

// One-shot exports of the screen's image.
inline constexpr int ExportCsv = 40070;
inline constexpr int ExportBmp = 40071;
inline constexpr int ExportPng = 40072;
inline constexpr int ExportJpeg = 40073;
inline constexpr int ExportSingleFrame = 40074;
inline constexpr int ExportFirst = ExportCsv;
inline constexpr int ExportLast = ExportSingleFrame;

// Recordings and their stops.
inline constexpr int RecordRaw = 40075;
inline constexpr int RecordCsv = 40076;
inline constexpr int RecordAvi = 40077;
inline constexpr int RecordImages = 40078;
inline constexpr int RecordCsvStop = 40089;
inline constexpr int RecordImagesStop = 40090;
inline constexpr int RecordRawStop = 40091;
inline constexpr int RecordAviStop = 40092;
inline constexpr int RecordStopFirst = RecordCsvStop;
inline constexpr int RecordStopLast = RecordImagesStop;

// Exports and records of the selected ROI, the same work under the ROI menu's and the polygon's ids.
inline constexpr int RoiExportCsv = 40083;
inline constexpr int RoiRecordCsv = 40084;
inline constexpr int RoiRecordStop = 40085;
inline constexpr int PolygonExportCsv = 40086;
inline constexpr int PolygonRecordCsv = 40087;
inline constexpr int PolygonRecordStop = 40088;
inline constexpr int RoiOutputFirst = RoiExportCsv;
inline constexpr int RoiOutputLast = PolygonRecordStop;

// Camera frame rates: FrameRateFirst + n stores frame rate n.
inline constexpr int FrameRateFull = 40100;
inline constexpr int FrameRateHalf = 40101;
inline constexpr int FrameRateThird = 40102;
inline constexpr int FrameRateQuarter = 40103;
inline constexpr int FrameRate1Second = 40104;
inline constexpr int FrameRate2Seconds = 40105;
inline constexpr int FrameRate3Seconds = 40106;
inline constexpr int FrameRate4Seconds = 40107;
inline constexpr int FrameRate5Seconds = 40108;
inline constexpr int FrameRateFirst = FrameRateFull;
inline constexpr int FrameRateLast = FrameRate5Seconds;

// The hovered isotherm's pixels to a CSV file (the colour bar's menu, run by the screen).
inline constexpr int IsothermExport = 40109;

// Every command with its name, by id.
inline constexpr std::pair<int, std::string_view> kNames[] = {
    {GroupConnect, "GroupConnect"},
    {GroupModify, "GroupModify"},
    {GroupDelete, "GroupDelete"},
    {GroupInformation, "GroupInformation"},
    {GroupDisconnect, "GroupDisconnect"},
    {Environment, "Environment"},
    {RoiPointer, "RoiPointer"},
    {RoiSpot, "RoiSpot"},
    {RoiLine, "RoiLine"},
    {RoiRectangle, "RoiRectangle"},
    {RoiEllipse, "RoiEllipse"},
    {RoiPolygon, "RoiPolygon"},
    {RoiSpot3x3, "RoiSpot3x3"},
    {RoiLoad, "RoiLoad"},
    {RoiMergeLoad, "RoiMergeLoad"},
    {RoiSave, "RoiSave"},
    {Freeze, "Freeze"},
    {Live, "Live"},
    {ShowCurrentTime, "ShowCurrentTime"},
    {ShowMinMaxTemp, "ShowMinMaxTemp"},
    {ShowMinMaxMarkers, "ShowMinMaxMarkers"},
    {InvertPalette, "InvertPalette"},
    {Mirror, "Mirror"},
    {Flip, "Flip"},
    {ZoomView, "ZoomView"},
    {TemperatureFilter, "TemperatureFilter"},
    {TemperatureCorrection, "TemperatureCorrection"},
    {AlarmList, "AlarmList"},
    {FocusZoom, "FocusZoom"},
    {Statistics, "Statistics"},
    {ChartProfile, "ChartProfile"},
    {ChartHistogram, "ChartHistogram"},
    {ChartOscilloscope, "ChartOscilloscope"},
    {ChartTimePlot, "ChartTimePlot"},
    {PaletteGlowbow, "PaletteGlowbow"},
    {PaletteGrey, "PaletteGrey"},
    {PaletteGrey10, "PaletteGrey10"},
    {PaletteGreyRed, "PaletteGreyRed"},
    {PaletteIron, "PaletteIron"},
    {PaletteIron10, "PaletteIron10"},
    {PaletteMedical, "PaletteMedical"},
    {PaletteMidGreen, "PaletteMidGreen"},
    {PaletteMidGrey, "PaletteMidGrey"},
    {PaletteRain10, "PaletteRain10"},
    {PaletteRain900, "PaletteRain900"},
    {PaletteRainbow, "PaletteRainbow"},
    {PaletteYellow, "PaletteYellow"},
    {RoiCopy, "RoiCopy"},
    {RoiDelete, "RoiDelete"},
    {RoiProperties, "RoiProperties"},
    {PolygonAddPoint, "PolygonAddPoint"},
    {PolygonDeletePoint, "PolygonDeletePoint"},
    {PolygonCopy, "PolygonCopy"},
    {PolygonDelete, "PolygonDelete"},
    {PolygonProperties, "PolygonProperties"},
    {IsothermDelete, "IsothermDelete"},
    {IsothermProperties, "IsothermProperties"},
    {IsothermInterval, "IsothermInterval"},
    {IsothermAbove, "IsothermAbove"},
    {IsothermBelow, "IsothermBelow"},
    {ExportCsv, "ExportCsv"},
    {ExportBmp, "ExportBmp"},
    {ExportPng, "ExportPng"},
    {ExportJpeg, "ExportJpeg"},
    {ExportSingleFrame, "ExportSingleFrame"},
    {RecordRaw, "RecordRaw"},
    {RecordCsv, "RecordCsv"},
    {RecordAvi, "RecordAvi"},
    {RecordImages, "RecordImages"},
    {RoiExportCsv, "RoiExportCsv"},
    {RoiRecordCsv, "RoiRecordCsv"},
    {RoiRecordStop, "RoiRecordStop"},
    {PolygonExportCsv, "PolygonExportCsv"},
    {PolygonRecordCsv, "PolygonRecordCsv"},
    {PolygonRecordStop, "PolygonRecordStop"},
    {RecordCsvStop, "RecordCsvStop"},
    {RecordImagesStop, "RecordImagesStop"},
    {RecordRawStop, "RecordRawStop"},
    {RecordAviStop, "RecordAviStop"},
    {FrameRateFull, "FrameRateFull"},
    {FrameRateHalf, "FrameRateHalf"},
    {FrameRateThird, "FrameRateThird"},
    {FrameRateQuarter, "FrameRateQuarter"},
    {FrameRate1Second, "FrameRate1Second"},
    {FrameRate2Seconds, "FrameRate2Seconds"},
    {FrameRate3Seconds, "FrameRate3Seconds"},
    {FrameRate4Seconds, "FrameRate4Seconds"},
    {FrameRate5Seconds, "FrameRate5Seconds"},
    {IsothermExport, "IsothermExport"},
};

// One row per id, in rising order: a number given two names would hide one of them.
static_assert(std::adjacent_find(std::begin(kNames), std::end(kNames),
                                 [](const auto& a, const auto& b) { return a.first >= b.first; }) == std::end(kNames));

// The name of command `id`; empty for a number that names no command.
constexpr std::string_view Name(int id) {
    const auto* it = std::lower_bound(std::begin(kNames), std::end(kNames), id,
                                      [](const auto& row, int value) { return row.first < value; });
    return it != std::end(kNames) && it->first == id ? it->second : std::string_view();
}

} // namespace cmd
