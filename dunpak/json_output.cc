/*
 * Builds JSON text for an archive's listing, its test result and a rebuild plan, and leaves the
 * printing to the caller. An Object gathers members in the order they are added; rows are finished
 * as strings first, joined by array() and then inserted through raw(), so a document is put
 * together from the inside out. Strings are escaped by jsonString() as they go in, while numbers,
 * flags and nested JSON go in unquoted. Names are written twice, as readable text and as hex of
 * their exact bytes.
 */
#include "dunpak/json_output.h"

#include <cstdio>

#include "dunpak/extraction.h"
#include "dunpak/listing.h"
#include "platform/display_name.h"
#include "platform/name_text.h"

namespace dunmarsh {
namespace {

// Members of one object, joined as they are added.
class Object {
 public:
  // int64_t covers the whole uint32_t range and negative values too, so an unsigned size and a
  // signed gap both print exactly.
  Object& number(const char* key, int64_t value) { return raw(key, std::to_string(value)); }
  // Texts that hold a name (a reason naming the nearest entry) are made
  // UTF-8 first, as names are.
  Object& text(const char* key, const std::string& words) {
    // jsonString only escapes and does not convert, so conversion has to happen first. The test
    // keeps text that is already UTF-8 from being converted a second time.
    return raw(key, jsonString(isUtf8(words) ? words : fileNameAsUtf8(words)));
  }
  Object& flag(const char* key, bool value) { return raw(key, value ? "true" : "false"); }
  // An entry's name, or a name the system gave: its text and its bytes.
  Object& entryName(const char* key, const std::string& bytes) {
    // The hex comes from the original bytes, not from the converted text, so names that look alike
    // after conversion can still be told apart.
    return text(key, entryNameAsUtf8(bytes)).text((std::string(key) + "_hex").c_str(), hexOf(bytes));
  }
  Object& systemName(const char* key, const std::string& bytes) {
    return text(key, fileNameAsUtf8(bytes)).text((std::string(key) + "_hex").c_str(), hexOf(bytes));
  }
  // The value goes in exactly as given, so it must already be complete JSON, and a repeated key is
  // not noticed. On an empty object, number("index", 3) adds "index": 3 and a following
  // number("gap", -2) adds , "gap": -2 after it.
  Object& raw(const char* key, const std::string& json) {
    members_ += (members_.empty() ? "" : ", ") + jsonString(key) + ": " + json;
    return *this;
  }
  std::string json() const { return "{" + members_ + "}"; }

 private:
  // Holds the joined members without the braces; raw() takes an empty string to mean that no
  // separator is due yet.
  std::string members_;
};

// An array of objects, one a line, so that a person can read it too.
std::string array(const std::vector<std::string>& items) {
  if (items.empty()) return "[]";
  std::string json = "[\n";
  // JSON allows no comma after the last item, so only items with a successor get one.
  for (size_t i = 0; i < items.size(); ++i)
    json += "  " + items[i] + (i + 1 < items.size() ? ",\n" : "\n");
  return json + "]";
}

// The document: members one a line, closed by a line feed.
std::string document(const Object& object) { return object.json() + "\n"; }

// Returned by value and still open, so that a caller can append members particular to its note,
// such as "first_index", before calling json().
Object noteOn(const ArchiveLayout& layout, uint32_t index, const char* note) {
  Object object;
  object.number("index", index).entryName("name", layout.entry(index).fileName());
  object.text("note", note);
  return object;
}

}  // namespace

std::string jsonString(const std::string& text) {
  std::string json = "\"";
  for (const char c : text) {
    // Where char is signed, a byte from 0x80 up would be negative and pass the "below 0x20" test;
    // as unsigned it is copied through, which keeps multi-byte UTF-8 characters whole.
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (u < 0x20 || u == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      json += escaped;
    } else {
      json += c;
    }
  }
  return json + '"';
}

// runList also calls this for a damaged archive whose table was read, so a row may describe bytes
// outside the file. The verdict is reported separately, through reportCheck.
std::string listingJson(const std::string& archive, const ArchiveLayout& layout) {
  std::vector<std::string> rows;
  rows.reserve(layout.entryCount());
  for (uint32_t i = 0; i < layout.entryCount(); ++i) {
    const PackEntry entry = layout.entry(i);
    rows.push_back(Object()
                       .number("index", i)
                       .entryName("name", entry.fileName())
                       .number("offset", entry.offset())
                       .number("stored_size", entry.storedSize())
                       .number("unpacked_size", entry.unpackedSize())
                       .number("packed", entry.packedFlag())
                       .number("gap", layout.gap(i))
                       .json());
  }
  const ListingTotals totals = totalsOf(layout);
  // The chained calls return a reference to a temporary that is gone after this statement, so
  // summary has to be a copy; binding a reference here would dangle.
  const Object summary = Object()
                             .number("entries", totals.entries)
                             .number("data_size", totals.dataSize)
                             .number("table_size", totals.tableSize)
                             .number("lead_bytes_dropped", totals.droppedLead)
                             .number("bytes_after_table", static_cast<int64_t>(totals.afterTable))
                             .number("overlapping_entries", totals.overlapping)
                             .number("out_of_order_entries", totals.outOfOrder);
  return document(Object()
                      .systemName("archive", archive)
                      .raw("entries", array(rows))
                      .raw("totals", summary.json()));
}

// The caller must have found the archive sound already, since "sound" is written as true without a
// check here. Notes follow table order, and an entry with nothing to remark on adds none.
std::string soundTestJson(const std::string& archive, const ArchiveLayout& layout) {
  const ListingTotals totals = totalsOf(layout);
  const std::vector<EntryNameCheck> names = checkEntryNames(layout, NameReading::ofLocale());
  std::vector<std::string> notes;
  for (uint32_t i = 0; i < layout.entryCount(); ++i) {
    // An entry has one name problem at most, so this switch adds no more than one note; the checks
    // on sizes and the packed flag below can add another for the same entry.
    switch (names[i].problem) {
      case NameProblem::kUnsafe:
        notes.push_back(noteOn(layout, i, "unsafe_name").json());
        break;
      case NameProblem::kWindowsCannot:
        notes.push_back(noteOn(layout, i, "windows_cannot_hold").text("why", names[i].why).json());
        break;
      case NameProblem::kDuplicate:
        notes.push_back(
            noteOn(layout, i, "duplicate_name").number("first_index", names[i].firstIndex).json());
        break;
      case NameProblem::kReadAsAnother:
        notes.push_back(noteOn(layout, i, "read_as_another").text("why", names[i].why).json());
        break;
      case NameProblem::kNone:
        break;
    }
    const PackEntry entry = layout.entry(i);
    // Differing sizes are noted only while the packed flag is 0. A nonzero flag gets the "packed"
    // note instead, so the two never appear together for one entry.
    if (entry.packedFlag() == 0 && entry.unpackedSize() != entry.storedSize()) {
      notes.push_back(noteOn(layout, i, "sizes_differ")
                          .number("unpacked_size", entry.unpackedSize())
                          .number("stored_size", entry.storedSize())
                          .json());
    }
    if (entry.packedFlag() != 0)
      notes.push_back(noteOn(layout, i, "packed").number("packed", entry.packedFlag()).json());
  }
  return document(Object()
                      .systemName("archive", archive)
                      .flag("sound", true)
                      .number("entries", layout.entryCount())
                      .number("lead_bytes_dropped", totals.droppedLead)
                      .number("overlapping_entries", totals.overlapping)
                      .number("out_of_order_entries", totals.outOfOrder)
                      .raw("notes", array(notes)));
}

std::string refusedTestJson(const std::string& archive, int status) {
  return document(
      Object().systemName("archive", archive).flag("sound", false).number("status", status));
}

// The layout must be that of the archive the plan was made for, because each replacement names its
// entry by table index alone. Name and old size are read from the layout, the new size and file
// from the plan.
std::string planJson(const PlanJson& plan, const ArchiveLayout& layout) {
  std::vector<std::string> replaced;
  for (const PlanReplacement& r : plan.replacements) {
    const PackEntry entry = layout.entry(r.index);
    replaced.push_back(Object()
                           .number("index", r.index)
                           .entryName("name", entry.fileName())
                           .number("old_size", entry.storedSize())
                           .number("new_size", r.length)
                           .systemName("file", r.file)
                           .text("why", r.why)
                           .json());
  }
  // These files have no entry index, so only the file's name and the reason are given.
  std::vector<std::string> unused;
  for (const PlanUnused& u : plan.unused)
    unused.push_back(Object().systemName("file", u.file).text("why", u.why).json());
  return document(Object()
                      .systemName("archive", plan.archive)
                      .systemName("folder", plan.folder)
                      .number("entries", layout.entryCount())
                      .number("replaced", static_cast<int64_t>(plan.replacements.size()))
                      .number("old_size", static_cast<int64_t>(plan.sizeBefore))
                      .number("new_size", static_cast<int64_t>(plan.sizeAfter))
                      .raw("replace", array(replaced))
                      .raw("unused", array(unused)));
}

}  // namespace dunmarsh
