// The desk's key codes, the numbers every screen compares the last key with. They keep
// the PC keyboard's values: control keys share codes with the cursor keys they stood for
// (Ctrl-E is Up, Ctrl-S Left), function keys are 28 and -1 to -9, and Alt with a letter
// is 256 plus that key's scan code.
#pragma once

namespace vortel::key {

inline constexpr int kNone = 0;

inline constexpr int kHome = 1;        // also Ctrl-A
inline constexpr int kCtrlRight = 2;   // also Ctrl-B
inline constexpr int kPgDn = 3;        // also Ctrl-C
inline constexpr int kRight = 4;       // also Ctrl-D
inline constexpr int kUp = 5;          // also Ctrl-E
inline constexpr int kEnd = 6;         // also Ctrl-F
inline constexpr int kDel = 7;         // also Ctrl-G
inline constexpr int kBackspace = 8;   // also Ctrl-H
inline constexpr int kTab = 9;         // also Ctrl-I
inline constexpr int kCtrlEnter = 10;  // also Ctrl-J
inline constexpr int kEnter = 13;      // also Ctrl-M
inline constexpr int kCtrlN = 14;
inline constexpr int kCtrlT = 20;
inline constexpr int kCtrlU = 21;
inline constexpr int kIns = 22;    // also Ctrl-V
inline constexpr int kCtrlW = 23;  // also Ctrl-End
inline constexpr int kCtrlEnd = 23;
inline constexpr int kDown = 24;  // also Ctrl-X
inline constexpr int kCtrlY = 25;
inline constexpr int kCtrlLeft = 26;  // also Ctrl-Z
inline constexpr int kEsc = 27;       // also Ctrl-[
inline constexpr int kF1 = 28;        // also Ctrl-backslash
inline constexpr int kCtrlHome = 29;  // also Ctrl-]
inline constexpr int kCtrlPgDn = 30;  // also Ctrl-^
inline constexpr int kCtrlPgUp = 31;  // also Ctrl-_
inline constexpr int kPgUp = 18;      // also Ctrl-R
inline constexpr int kLeft = 19;      // also Ctrl-S
inline constexpr int kSpace = 32;

inline constexpr int kF2 = -1;
inline constexpr int kF3 = -2;
inline constexpr int kF4 = -3;
inline constexpr int kF5 = -4;
inline constexpr int kF6 = -5;
inline constexpr int kF7 = -6;
inline constexpr int kF8 = -7;
inline constexpr int kF9 = -8;
inline constexpr int kF10 = -9;
inline constexpr int kF11 = -40;
inline constexpr int kF12 = -41;

inline constexpr int kShiftTab = 271;

// Ctrl-A and Ctrl-F as typed at the keyboard. They share Home's and End's codes: the
// run-time hands every screen the shared code, and a screen that gives them a meaning of
// their own (the memo editor moves by word on them, as its key help says) asks how the
// key was typed (Runtime::typed_key).
inline constexpr int kCtrlA = 0x401;
inline constexpr int kCtrlF = 0x406;
constexpr int shared_code(int k) {
  return k == kCtrlA ? kHome : k == kCtrlF ? kEnd : k;
}

// Alt-letter: 256 + the letter key's scan code.
inline constexpr int kAltQ = 272, kAltW = 273, kAltE = 274, kAltR = 275, kAltT = 276, kAltY = 277,
                     kAltU = 278, kAltI = 279, kAltO = 280, kAltP = 281;
inline constexpr int kAltA = 286, kAltS = 287, kAltD = 288, kAltF = 289, kAltG = 290, kAltH = 291,
                     kAltJ = 292, kAltK = 293, kAltL = 294;
inline constexpr int kAltZ = 300, kAltX = 301, kAltC = 302, kAltV = 303, kAltB = 304, kAltN = 305,
                     kAltM = 306;

// The Alt code of a letter (either case), or kNone for other characters.
constexpr int alt_of(char letter) {
  constexpr const char* kRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  constexpr int kFirstScan[] = {16, 30, 44};
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  for (int row = 0; row < 3; ++row)
    for (int i = 0; kRows[row][i] != '\0'; ++i)
      if (kRows[row][i] == letter) return 256 + kFirstScan[row] + i;
  return kNone;
}
static_assert(alt_of('a') == kAltA && alt_of('P') == kAltP && alt_of('r') == kAltR &&
              alt_of('M') == kAltM && alt_of('1') == kNone);

}  // namespace vortel::key
