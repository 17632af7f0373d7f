#pragma once

#include <QByteArray>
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
class SyncReplyReader
{
public:
    // A row of `table`, in reply order.
    using RowTaken = std::function<void(const QString &table, const QJsonObject &row)>;
    // The array of `table` has closed.
    using TableEnded = std::function<void(const QString &table)>;

    SyncReplyReader(RowTaken rowTaken, TableEnded tableEnded);

    // False once the text read so far is not the start of such an object.
    bool read(const QByteArray &piece);
    // Whether the text read is one whole object (trailing blanks allowed).
    bool isComplete() const;
    bool failed() const { return m_failed; }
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
    bool m_failed = false;
};
