#pragma once

#include <QByteArray>

// A small gzip stream that inflates to far more: `head`, then `filler`
// repeated until `fillerBytes` bytes of it have come, then `tail`. Made
// without ever holding the inflated text: the filler is compressed once as a
// block of about 1 MiB that ends on a full flush, and that block's bytes
// repeat: the stream is about a thousandth of its inflated size. Unless
// `finished`: then it is deflated whole and ends with its trailer.
namespace GzipBomb {

QByteArray make(const QByteArray &head, const QByteArray &filler, qint64 fillerBytes, const QByteArray &tail,
                bool finished = false);

} // namespace GzipBomb
