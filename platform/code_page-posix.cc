#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>

#include "platform/code_page.h"
#include "platform/console.h"

namespace dunmarsh {
namespace {

// Which byte pairs make one character, by the code page's own table.
enum class Pairs { kNone, kGbk, kShiftJis, kUhc, kBig5 };

struct CodePage {
  unsigned number;
  const char* iconvName;  // the C library's name for it
  Pairs pairs;
};

constexpr unsigned kDefaultCodePage = 936;

constexpr CodePage kCodePages[] = {
    {936, "GBK", Pairs::kGbk},      {932, "CP932", Pairs::kShiftJis},
    {949, "UHC", Pairs::kUhc},      {950, "CP950", Pairs::kBig5},
    {874, "CP874", Pairs::kNone},   {1250, "CP1250", Pairs::kNone},
    {1251, "CP1251", Pairs::kNone}, {1252, "CP1252", Pairs::kNone},
    {1253, "CP1253", Pairs::kNone}, {1254, "CP1254", Pairs::kNone},
    {1255, "CP1255", Pairs::kNone}, {1256, "CP1256", Pairs::kNone},
    {1257, "CP1257", Pairs::kNone}, {1258, "CP1258", Pairs::kNone},
};
constexpr size_t kCodePageCount = std::size(kCodePages);

const CodePage* findCodePage(unsigned long number) {
  for (const CodePage& page : kCodePages)
    if (page.number == number) return &page;
  return nullptr;
}

bool within(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

bool isPair(Pairs pairs, unsigned char lead, unsigned char trail) {
  switch (pairs) {
    case Pairs::kGbk:
      return within(lead, 0x81, 0xFE) && (within(trail, 0x40, 0x7E) || within(trail, 0x80, 0xFE));
    case Pairs::kShiftJis:
      return (within(lead, 0x81, 0x9F) || within(lead, 0xE0, 0xFC)) &&
             (within(trail, 0x40, 0x7E) || within(trail, 0x80, 0xFC));
    case Pairs::kUhc:
      return within(lead, 0x81, 0xFE) &&
             (within(trail, 0x41, 0x5A) || within(trail, 0x61, 0x7A) || within(trail, 0x81, 0xFE));
    case Pairs::kBig5:
      return within(lead, 0x81, 0xFE) && (within(trail, 0x40, 0x7E) || within(trail, 0xA1, 0xFE));
    case Pairs::kNone:
      break;
  }
  return false;
}

// The code page the environment names; a value that names none is said
// once, since names read in the wrong code page are found under no file.
const CodePage& readChosenCodePage() {
  const char* value = std::getenv(kCodePageVariable);
  if (value == nullptr || *value == '\0') return *findCodePage(kDefaultCodePage);
  char* end = nullptr;
  errno = 0;
  const unsigned long number = std::strtoul(value, &end, 10);
  const bool digitsOnly = std::isdigit(static_cast<unsigned char>(*value)) && *end == '\0';
  const CodePage* page = digitsOnly && errno == 0 ? findCodePage(number) : nullptr;
  if (page != nullptr) return *page;
  standardError().line(std::string(kCodePageVariable) + "=" + value +
                       " is not a code page names can be read in (932, 936, 949, 950, 874, "
                       "1250 to 1258); names are read in code page 936.");
  return *findCodePage(kDefaultCodePage);
}

const CodePage& chosenCodePage() {
  static const CodePage& chosen = readChosenCodePage();
  return chosen;
}

// Which way a conversion goes.
enum class Direction { kToUtf8, kFromUtf8 };

// Converts with the descriptor of `page` for `direction`, opened at its
// first use and kept for the process (an open loads the C library's
// conversion module), one conversion at a time since a descriptor has a
// state.
bool convert(const CodePage& page, Direction direction, const std::string& text,
             std::string* converted) {
  static std::mutex mutex;
  static iconv_t descriptors[2][kCodePageCount];
  static bool opened[2][kCodePageCount];
  const size_t way = direction == Direction::kToUtf8 ? 0 : 1;
  const size_t slot = static_cast<size_t>(&page - kCodePages);
  std::lock_guard<std::mutex> hold(mutex);
  if (!opened[way][slot]) {
    descriptors[way][slot] = direction == Direction::kToUtf8 ? iconv_open("UTF-8", page.iconvName)
                                                             : iconv_open(page.iconvName, "UTF-8");
    opened[way][slot] = true;
  }
  const iconv_t descriptor = descriptors[way][slot];
  if (descriptor == reinterpret_cast<iconv_t>(-1)) return false;
  iconv(descriptor, nullptr, nullptr, nullptr, nullptr);  // the initial state
  // A byte of the code page becomes at most 3 bytes of UTF-8, a pair at most
  // 4; a character of UTF-8 never becomes more bytes than it had.
  std::string out(text.size() * 3 + 4, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* next = &out[0];
  size_t outLeft = out.size();
  // Any character converted by approximation counts as no conversion: two
  // names must never come to one spelling.
  if (iconv(descriptor, &in, &inLeft, &next, &outLeft) != 0 || inLeft != 0) return false;
  if (iconv(descriptor, nullptr, nullptr, &next, &outLeft) != 0) return false;
  out.resize(out.size() - outLeft);
  if (out.find('\0') != std::string::npos) return false;  // no file name holds one
  *converted = std::move(out);
  return true;
}

bool convertToUtf8(const CodePage& page, const std::string& name, std::string* utf8) {
  return convert(page, Direction::kToUtf8, name, utf8);
}

bool isAscii(const std::string& name) {
  for (const char c : name)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

size_t characterLengthIn(unsigned codePage, const char* text, size_t length) {
  const CodePage* page = findCodePage(codePage);
  if (length < 2 || page == nullptr) return 1;
  return isPair(page->pairs, static_cast<unsigned char>(text[0]),
                static_cast<unsigned char>(text[1]))
             ? 2
             : 1;
}

size_t characterLength(const char* text, size_t length) {
  if (length < 2 || static_cast<unsigned char>(text[0]) < 0x80) return 1;
  const CodePage& page = chosenCodePage();
  return isPair(page.pairs, static_cast<unsigned char>(text[0]),
                static_cast<unsigned char>(text[1]))
             ? 2
             : 1;
}

bool utf8SpellingIn(unsigned codePage, const std::string& name, std::string* utf8) {
  const CodePage* page = findCodePage(codePage);
  return page != nullptr && !isAscii(name) && convertToUtf8(*page, name, utf8);
}

bool utf8SpellingOf(const std::string& name, std::string* utf8) {
  return !isAscii(name) && convertToUtf8(chosenCodePage(), name, utf8);
}

bool charactersOf(const std::string& name, std::string* utf8) {
  if (isAscii(name)) {
    *utf8 = name;
    return true;
  }
  return convertToUtf8(chosenCodePage(), name, utf8);
}

bool codePageSpellingOf(const std::string& utf8, std::string* name) {
  if (isAscii(utf8)) return false;
  return convert(chosenCodePage(), Direction::kFromUtf8, utf8, name);
}

// Read through a locale object of its own, so that the process's C locale,
// which the rest of the tool runs in, stays as it is.
bool fileNamesAreUtf8() {
  const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return false;
  const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, locale), "UTF-8") == 0;
  freelocale(locale);
  return utf8;
}

}  // namespace dunmarsh
