// Identifiers of the wizard window's controls (dialog template 102) and of
// the recovery question (template 132). The flow addresses controls only by
// these numbers, through the DialogSurface.
#pragma once

namespace qen::ctl {

constexpr int kOk = 1;
constexpr int kCancel = 2;  // "Exit" / "Cancel"
constexpr int kPortCombo = 1002;
constexpr int kProgramAvr = 1003;
constexpr int kProgramVfd = 1004;
constexpr int kOverallProgress = 1018;
constexpr int kNext = 1019;
constexpr int kInstructions = 1020;
constexpr int kModelCombo = 1021;
constexpr int kTest = 1022;
constexpr int kProgramProgress = 1023;
constexpr int kSelectUnitLabel = 1026;
constexpr int kSelectPortLabel = 1027;
constexpr int kSendUpgCommand = 1029;
constexpr int kBrowseAvr = 1031;
constexpr int kAvrFile = 1032;
constexpr int kLoadAvrLabel = 1033;
constexpr int kVfdFile = 1034;
constexpr int kBrowseVfd = 1035;
constexpr int kLoadVfdLabel = 1036;
constexpr int kStatusPane = 1037;
constexpr int kTest2 = 1038;
constexpr int kToAdvanced = 1039;
constexpr int kUseLibrary = 1040;
constexpr int kProgramLabel = 1041;
constexpr int kUpgCmdOnly = 1043;
constexpr int kSoftReset = 1046;
constexpr int kSetBsbZero = 1047;
constexpr int kBlinkingPrompt = 1049;
constexpr int kMiddleMark = 1053;
constexpr int kRestore = 1054;

// Recovery question (template 132).
constexpr int kRecoveryChoice2 = 1050;
constexpr int kRecoveryChoice1 = 1051;
constexpr int kRecoveryText = 1052;

}  // namespace qen::ctl
