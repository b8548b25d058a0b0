// A reader of the Rich Text Format for the change log: the subset a text of paragraphs needs, laid into
// a QTextDocument for a read-only viewer.
//
// Read: groups; paragraphs (\par, \pard, \line, \tab, \page), alignment (\ql \qc \qr \qj), indents and
// spacing (\li \ri \fi \sb \sa, twips); bold, italic, underline (every \ul kind), strike-through, font
// size (\fs, half-points), the font table's family names (\fonttbl, \f) and the colour table (\colortbl,
// \cf); bullets and numbers (\pnlvlblt, \pnlvlbody with a \pn destination, \ls of a Word list); 8-bit
// text and \'hh escapes in Windows-1252; \uN with its fallback (\ucN); the usual symbol words (\bullet,
// \emdash, \lquote ...) and control symbols (\~ \- \_ \\ \{ \}).
// Skipped: every other destination (\*, \info, \stylesheet, \pict, \object, headers, footnotes, field
// instructions: a hyperlink shows its text and is never followed), \bin data, unknown control words.
// Bounded: group depth (deeper groups are skipped whole), control word and number lengths, the amount of
// text. Bad input gives what could be read before it, never a crash.
#pragma once

#include <string_view>

class QTextDocument;

namespace tdw {

inline constexpr int rtfMaxGroupDepth = 200;
inline constexpr int rtfMaxTextLength = 4 * 1024 * 1024;  // UTF-16 units laid into the document

// Replaces the document's content with the RTF text. False, with an empty document, when the text does
// not begin with "{\rtf" (blanks before it allowed).
bool ReadRtf(std::string_view rtf, QTextDocument& document);

}  // namespace tdw
