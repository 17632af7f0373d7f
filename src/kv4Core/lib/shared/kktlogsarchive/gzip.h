#pragma once

#include <QByteArray>

// One gzip stream of the whole of `data` at the given zlib level (0-9); empty
// when zlib cannot be set up or fails. Stateless, callable from any thread.
QByteArray gzipCompress(const QByteArray &data, int level);

// The bytes of the first gzip member of `data`. An input of four bytes or
// fewer, data that is not gzip, a damaged stream or one cut before its end
// marker all give an empty array. Never throws, never logs.
QByteArray gzipDecompress(const QByteArray &data);

// The same, stopping as soon as the output would pass `maxBytes`: then the
// result is empty and *tooLarge (when given) is set. A bomb of a few
// kilobytes thus costs at most `maxBytes` of memory and the time to fill it.
QByteArray gzipDecompress(const QByteArray &data, qsizetype maxBytes, bool *tooLarge = nullptr);
