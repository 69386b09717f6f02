#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// Reads the one JSON text or CBOR item of a whole file into a document, refusing what no file of
// this program holds before it can cost time or stack: nesting deeper than kMaxDocumentDepth
// (checked as each array or object opens, before the reader descends into it), an array or
// object that declares more entries than the file has bytes, a key twice in one object, and any
// byte after the one value (a NUL byte included). Nothing is thrown; the returned text is one
// line saying what is wrong (the caller puts the file's name in front), or empty.

// Every file format here nests at most four deep (document, track, anchors, anchor).
inline constexpr int kMaxDocumentDepth = 16;

std::string ParseJsonDocument(std::string_view bytes, nlohmann::json& document);
std::string ParseCborDocument(std::string_view bytes, nlohmann::json& document);

// A key or name that a file brings, fit for a one-line message between quotes: a byte outside
// printable ASCII (a newline, a terminal's escape) and the quote itself show as \xHH, and only
// the first 40 characters are shown.
std::string PrintableKey(std::string_view text);
