#pragma once
// What a recorder keeps of the values a client writes: the write commands
// whose values the matching read answers from then on, and how each write
// changes that read's document. Works on XML texts only (pugixml); the
// simulator keeps the documents and tells the other clients.
//
//   write  read  how
//   2609   2608  a written server_list replaces the read's server_list
//          2668  a written mpeg_ts_receiver_list is the read's whole document
//   2664   2665  the whole document
//   2666   2667  the whole document
//   2646   2645  the whole document
//   2617   2624  the whole document
//   2653   2652  element by element
//   2628   2627  element by element, nested
//   2632   2631  element by element, nested, but for date, time and tz_change
//   2643   2642  delete_old_files, and the settings of the disks by name and
//                 place among the disks of that name
//
// Element by element: each child element name the write holds replaces the
// read's children of that name, where the first of them stood (else at the
// end); the read's other children stay. Nested: where both sides hold exactly
// one element of that name and both have element children, that element is
// merged the same way and takes the write's attributes.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// A read's document after a write.
struct ReadDocument {
    std::uint32_t read = 0;
    std::string text;
};

// What a write does to the reads: the documents it gives them, or (none)
// why it gives none.
struct WriteEffect {
    std::vector<ReadDocument> documents;
    std::string refusal;
};

// True for the write codes whose values a read answers afterwards.
bool ChangesARead(std::uint32_t writeCode);

// The documents a write's text gives the reads it changes. `current` gives a
// read's document as the recorder holds it now (nothing when it has none);
// it is asked only by the writes that change a read in part, which go onto
// that document whatever its root (none: an empty one with the read's usual
// root). No documents, with the refusal, for a code that changes no read, a
// text that does not parse, a root that is not the write's, a clock write
// that is an NTP synchronisation, a servers configuration that carries
// neither list, and a change in part of a read whose document does not
// parse (a broken reply stays broken).
WriteEffect ApplyWrite(std::uint32_t writeCode, std::string_view text,
                       const std::function<std::optional<std::string>(std::uint32_t read)>& current);

}  // namespace tools
