#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QString>

#include <functional>

// Reads the JSON text of a sync-db reply piece by piece as it arrives:
// {"tables": {"<table>": [<row>, ...], ...}, "<member>": <value>, ...}. Each
// row is handed over as soon as its closing brace has arrived, so only the
// row being read is ever held, whatever the size of the reply. The members
// beside "tables" (the back office's time) are kept. A table whose value is no
// array, and "tables" when it is no object, pass without a row; an element
// that is no object is an empty row. The text must be one whole JSON object:
// anything else fails the reading, which then takes nothing more.
//
// A value held while it is read is bounded: a row, a table's name, a member
// beside "tables" (those kept count together, as one value) longer than
// MaxValueBytes fails the reading (`tooLarge`), so an endless value costs at
// most that much memory.
class SyncReplyReader
{
public:
    // Far above any real row (README, "The first synchronisation's bounds").
    static constexpr qsizetype MaxValueBytes = 16 * 1024 * 1024;

    // A row of `table`, in reply order.
    using RowTaken = std::function<void(const QString &table, const QJsonObject &row)>;
    // The array of `table` has closed.
    using TableEnded = std::function<void(const QString &table)>;

    SyncReplyReader(RowTaken rowTaken, TableEnded tableEnded);

    // A bound of its own for one value, below MaxValueBytes (tests).
    void setMaxValueBytes(qsizetype bytes) { m_maxValueBytes = bytes; }

    // False once the text read so far is not the start of such an object,
    // or a value in it is too long.
    bool read(QByteArrayView piece);
    // Whether the text read is one whole object (trailing blanks allowed).
    bool isComplete() const;
    bool failed() const { return m_failed; }
    // Whether the reading failed on a value longer than the bound.
    bool tooLarge() const { return m_tooLarge; }
    // The length of the text of the last row handed over.
    qsizetype rowBytes() const { return m_rowBytes; }
    // The top-level members other than "tables", as read.
    QJsonObject members() const { return m_members; }

private:
    // Where the reader stands: the top-level object (Top), "tables" (Tables),
    // one table's array (Rows).
    enum class Level { Before, Top, Tables, Rows, After };
    enum class Expect { KeyOrClose, Key, Colon, Value, ValueOrClose, CommaOrClose };
    // What the value being captured becomes.
    enum class Capture { None, Key, Member, Row, Skipped };

    bool step(char c);
    void startCapture(Capture kind, char first);
    // Feeds one byte to the capture; true when the value has ended. A scalar
    // ends on the byte after it, which `consumed` tells is not its own.
    bool captureByte(char c, bool *consumed);
    bool endCapture();
    // Appends a span of the value being captured; false past the bound.
    bool keepCaptured(const char *data, qsizetype size);
    void closeLevel();
    bool fail();

    RowTaken m_rowTaken;
    TableEnded m_tableEnded;
    Level m_level = Level::Before;
    Expect m_expect = Expect::Value;
    Capture m_capture = Capture::None;
    QByteArray m_captured;
    int m_captureDepth = 0;
    bool m_inString = false;
    bool m_escaped = false;
    bool m_scalar = false;
    QString m_key;
    QString m_table;
    QJsonObject m_members;
    qsizetype m_membersBytes = 0;
    qsizetype m_maxValueBytes = MaxValueBytes;
    qsizetype m_rowBytes = 0;
    bool m_failed = false;
    bool m_tooLarge = false;
};
