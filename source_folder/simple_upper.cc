#include "source_folder/simple_upper.h"

#include <cstddef>
#include <iterator>

namespace dunmarsh {
namespace {

// A run of characters with one rule: every character from `first` to
// `last` moves by `delta`, or, for a run of pairs, each character at an odd
// distance from `first` is the lower case of the one before it.
struct Run {
  char32_t first;
  char32_t last;
  enum Kind { kShift, kPairs } kind;
  int delta;  // kShift only
};

constexpr Run kRuns[] = {
    {0x0061, 0x007A, Run::kShift, -32},   // a-z
    {0x00B5, 0x00B5, Run::kShift, 743},   // micro sign to Greek capital mu
    {0x00E0, 0x00F6, Run::kShift, -32},   // Latin-1 letters
    {0x00F8, 0x00FE, Run::kShift, -32},   //
    {0x00FF, 0x00FF, Run::kShift, 121},   // y with diaeresis
    {0x0100, 0x012F, Run::kPairs, 0},     // Latin Extended-A
    {0x0131, 0x0131, Run::kShift, -232},  // dotless i to I
    {0x0132, 0x0137, Run::kPairs, 0},     //
    {0x0139, 0x0148, Run::kPairs, 0},     //
    {0x014A, 0x0177, Run::kPairs, 0},     //
    {0x0179, 0x017E, Run::kPairs, 0},     //
    {0x017F, 0x017F, Run::kShift, -300},  // long s to S
    {0x0180, 0x0180, Run::kShift, 195},   // Latin Extended-B
    {0x0182, 0x0185, Run::kPairs, 0},     //
    {0x0187, 0x0188, Run::kPairs, 0},     //
    {0x018B, 0x018C, Run::kPairs, 0},     //
    {0x0191, 0x0192, Run::kPairs, 0},     //
    {0x0195, 0x0195, Run::kShift, 97},    //
    {0x0198, 0x0199, Run::kPairs, 0},     //
    {0x019A, 0x019A, Run::kShift, 163},   //
    {0x019E, 0x019E, Run::kShift, 130},   //
    {0x01A0, 0x01A5, Run::kPairs, 0},     //
    {0x01A7, 0x01A8, Run::kPairs, 0},     //
    {0x01AC, 0x01AD, Run::kPairs, 0},     //
    {0x01AF, 0x01B0, Run::kPairs, 0},     //
    {0x01B3, 0x01B6, Run::kPairs, 0},     //
    {0x01B8, 0x01B9, Run::kPairs, 0},     //
    {0x01BC, 0x01BD, Run::kPairs, 0},     //
    {0x01BF, 0x01BF, Run::kShift, 56},    //
    {0x01C5, 0x01C5, Run::kShift, -1},    // the digraphs: title and lower
    {0x01C6, 0x01C6, Run::kShift, -2},    // case to upper
    {0x01C8, 0x01C8, Run::kShift, -1},    //
    {0x01C9, 0x01C9, Run::kShift, -2},    //
    {0x01CB, 0x01CB, Run::kShift, -1},    //
    {0x01CC, 0x01CC, Run::kShift, -2},    //
    {0x01CD, 0x01DC, Run::kPairs, 0},     // from here upper, lower alternate
    {0x01DD, 0x01DD, Run::kShift, -79},   // at odd first characters
    {0x01DE, 0x01EF, Run::kPairs, 0},     //
    {0x01F2, 0x01F2, Run::kShift, -1},    //
    {0x01F3, 0x01F3, Run::kShift, -2},    //
    {0x01F4, 0x01F5, Run::kPairs, 0},     //
    {0x01F8, 0x021F, Run::kPairs, 0},     //
    {0x0222, 0x0233, Run::kPairs, 0},     //
    {0x023B, 0x023C, Run::kPairs, 0},     //
    {0x0241, 0x0242, Run::kPairs, 0},     //
    {0x0246, 0x024F, Run::kPairs, 0},     //
    {0x0370, 0x0373, Run::kPairs, 0},     // Greek and Coptic
    {0x0376, 0x0377, Run::kPairs, 0},     //
    {0x037B, 0x037D, Run::kShift, 130},   //
    {0x03AC, 0x03AC, Run::kShift, -38},   //
    {0x03AD, 0x03AF, Run::kShift, -37},   //
    {0x03B1, 0x03C1, Run::kShift, -32},   // alpha to rho
    {0x03C2, 0x03C2, Run::kShift, -31},   // final sigma
    {0x03C3, 0x03CB, Run::kShift, -32},   // sigma to upsilon with dialytika
    {0x03CC, 0x03CC, Run::kShift, -64},   //
    {0x03CD, 0x03CE, Run::kShift, -63},   //
    {0x03D0, 0x03D0, Run::kShift, -62},   //
    {0x03D1, 0x03D1, Run::kShift, -57},   //
    {0x03D5, 0x03D5, Run::kShift, -47},   //
    {0x03D6, 0x03D6, Run::kShift, -54},   //
    {0x03D7, 0x03D7, Run::kShift, -8},    //
    {0x03D8, 0x03EF, Run::kPairs, 0},     //
    {0x03F0, 0x03F0, Run::kShift, -86},   //
    {0x03F1, 0x03F1, Run::kShift, -80},   //
    {0x03F2, 0x03F2, Run::kShift, 7},     //
    {0x03F3, 0x03F3, Run::kShift, -116},  //
    {0x03F5, 0x03F5, Run::kShift, -96},   //
    {0x03F7, 0x03F8, Run::kPairs, 0},     //
    {0x03FA, 0x03FB, Run::kPairs, 0},     //
    {0x0430, 0x044F, Run::kShift, -32},   // Cyrillic a to ya
    {0x0450, 0x045F, Run::kShift, -80},   // ie with grave to dzhe
    {0x0460, 0x0481, Run::kPairs, 0},     //
    {0x048A, 0x04BF, Run::kPairs, 0},     //
    {0x04C1, 0x04CE, Run::kPairs, 0},     //
    {0x04CF, 0x04CF, Run::kShift, -15},   //
    {0x04D0, 0x052F, Run::kPairs, 0},     // and the Cyrillic Supplement
    {0x1E00, 0x1E95, Run::kPairs, 0},     // Latin Extended Additional
    {0x1E9B, 0x1E9B, Run::kShift, -59},   //
    {0x1EA0, 0x1EFF, Run::kPairs, 0},     //
    {0x2170, 0x217F, Run::kShift, -16},   // small Roman numerals
    {0x2183, 0x2184, Run::kPairs, 0},     // reversed c
    {0x24D0, 0x24E9, Run::kShift, -26},   // circled small letters
    {0xFF41, 0xFF5A, Run::kShift, -32},   // full-width a-z
};

}  // namespace

char32_t simpleUpperCase(char32_t c) {
  if (c < 0x61 || c > 0xFF5A) return c;
  // The runs are in order and few: the first that ends at or after `c`.
  for (const Run& run : kRuns) {
    if (c > run.last) continue;
    if (c < run.first) return c;
    if (run.kind == Run::kShift) return static_cast<char32_t>(static_cast<int>(c) + run.delta);
    return (c - run.first) % 2 == 1 ? c - 1 : c;
  }
  return c;
}

}  // namespace dunmarsh
