/*
 * Splits a JSON reply into its outer structure and the values inside it. read() walks the bytes
 * and gives structural ones to step(), which tracks the position with m_level and m_expect. A
 * value's bytes go to captureByte(), which just looks for the value's end, and endCapture() then
 * parses the collected text with QJsonDocument. This state lives in members, so a piece may break
 * off anywhere, even inside an escape. The callbacks run inside read(), on its caller's thread,
 * and a failure is final for the object.
 */
#include "syncreplyreader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <utility>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Looks at the first byte alone: txt gets past here and is refused when endCapture() parses it.
bool startsValue(char c)
{
    return c == '{' || c == '[' || c == '"' || c == '-' || (c >= '0' && c <= '9') || c == 't' || c == 'f' || c == 'n';
}

// One JSON value of any kind, parsed from its text; false when it is none.
bool parseValue(const QByteArray &text, QJsonValue *value)
{
    QJsonParseError error{};
    // The brackets let a bare scalar or string be parsed, as fromJson() expects an object or array
    // at the top: 12 is read as [12]. Empty text gives [] and fails the size check.
    const QJsonDocument doc = QJsonDocument::fromJson('[' + text + ']', &error);
    if (error.error != QJsonParseError::NoError || doc.array().size() != 1)
        return false;
    *value = doc.array().at(0);
    return true;
}

} // namespace

SyncReplyReader::SyncReplyReader(RowTaken rowTaken, TableEnded tableEnded)
    : m_rowTaken(std::move(rowTaken)), m_tableEnded(std::move(tableEnded))
{
}

bool SyncReplyReader::read(QByteArrayView piece)
{
    if (m_failed)
        return false;
    const char *data = piece.constData();
    const qsizetype size = piece.size();
    // The captured value's bytes are copied a span at a time; the byte that
    // starts a capture is its first, not one to feed it.
    qsizetype spanStart = m_capture == Capture::None ? -1 : 0;
    qsizetype startedAt = -1;
    for (qsizetype i = 0; i < size; ++i) {
        const char c = data[i];
        if (m_capture != Capture::None && i != startedAt) {
            bool consumed = true;
            if (!captureByte(c, &consumed))
                continue;
            // The span ends after the current byte if that byte belongs to the value, before it if
            // not. In [12,13] the comma ends the first capture: 12 is kept, and the comma goes on
            // to step() below as structure.
            if (!keepCaptured(data + spanStart, (consumed ? i + 1 : i) - spanStart))
                return false;
            spanStart = -1;
            if (!endCapture())
                return false;
            if (consumed)
                continue;
        }
        if (!step(c))
            return false;
        if (m_capture != Capture::None && spanStart < 0) {
            spanStart = i;
            startedAt = i;
        }
    }
    // The piece ran out inside a value: its tail is copied now, and the next call goes on with a
    // span from 0.
    if (m_capture != Capture::None && spanStart >= 0)
        return keepCaptured(data + spanStart, size - spanStart);
    return true;
}

bool SyncReplyReader::keepCaptured(const char *data, qsizetype size)
{
    const qsizetype kept = m_capture == Capture::Member ? m_membersBytes : 0;
    // Checked before the append, so the buffer stays within the bound; a value of exactly the
    // bound passes. With a bound of 100 and 70 bytes of members kept, a further member of 31 bytes
    // fails.
    if (m_captured.size() + size + kept > m_maxValueBytes) {
        m_tooLarge = true;
        return fail();
    }
    m_captured.append(data, size);
    return true;
}

bool SyncReplyReader::isComplete() const
{
    return !m_failed && m_level == Level::After;
}

bool SyncReplyReader::step(char c)
{
    if (isBlank(c))
        return true;
    switch (m_level) {
    case Level::Before:
        if (c != '{')
            return fail();
        m_level = Level::Top;
        m_expect = Expect::KeyOrClose;
        return true;
    case Level::After:
        return fail();
    case Level::Top:
    case Level::Tables:
        switch (m_expect) {
        case Expect::KeyOrClose:
        case Expect::Key:
            // A closing brace is accepted right after the opening one but not after a comma: {}
            // passes, {"a":1,} fails.
            if (c == '}' && m_expect == Expect::KeyOrClose) {
                closeLevel();
                return true;
            }
            if (c != '"')
                return fail();
            startCapture(Capture::Key, c);
            return true;
        case Expect::Colon:
            if (c != ':')
                return fail();
            m_expect = Expect::Value;
            return true;
        case Expect::Value:
            // The level check keeps a table that is itself named "tables" from being opened as
            // another such object.
            if (m_level == Level::Top && c == '{' && m_key == QLatin1String("tables")) {
                m_level = Level::Tables;
                m_expect = Expect::KeyOrClose;
                return true;
            }
            if (m_level == Level::Tables && c == '[') {
                m_level = Level::Rows;
                m_table = m_key;
                m_expect = Expect::ValueOrClose;
                return true;
            }
            if (!startsValue(c))
                return fail();
            startCapture(m_level == Level::Top ? Capture::Member : Capture::Skipped, c);
            return true;
        case Expect::CommaOrClose:
            if (c == ',') {
                m_expect = Expect::Key;
                return true;
            }
            if (c != '}')
                return fail();
            closeLevel();
            return true;
        case Expect::ValueOrClose:
            return fail();
        }
        return fail();
    case Level::Rows:
        if (m_expect == Expect::CommaOrClose) {
            if (c == ',') {
                m_expect = Expect::Value;
                return true;
            }
            if (c != ']')
                return fail();
            closeLevel();
            return true;
        }
        if (c == ']' && m_expect == Expect::ValueOrClose) {
            closeLevel();
            return true;
        }
        if (!startsValue(c))
            return fail();
        startCapture(Capture::Row, c);
        return true;
    }
    return fail();
}

// Prepares the search for the value's end from its first byte, which read() adds to the buffer
// with the span. An opening bracket counts as depth 1, so its partner brings the depth to 0.
void SyncReplyReader::startCapture(Capture kind, char first)
{
    m_capture = kind;
    m_captured.clear();
    m_inString = first == '"';
    m_escaped = false;
    m_scalar = !m_inString && first != '{' && first != '[';
    m_captureDepth = first == '{' || first == '[' ? 1 : 0;
}

bool SyncReplyReader::captureByte(char c, bool *consumed)
{
    *consumed = true;
    if (m_inString) {
        if (m_escaped)
            m_escaped = false;
        else if (c == '\\')
            m_escaped = true;
        else if (c == '"') {
            m_inString = false;
            // At depth 0 the string is the whole value; deeper it is a part of it, and the capture
            // goes on.
            return m_captureDepth == 0;
        }
        return false;
    }
    if (m_scalar) {
        if (c == ',' || c == '}' || c == ']' || isBlank(c)) {
            *consumed = false;
            return true;
        }
        return false;
    }
    switch (c) {
    case '"':
        m_inString = true;
        return false;
    case '{':
    case '[':
        ++m_captureDepth;
        return false;
    case '}':
    case ']':
        // Kinds of bracket are not matched here: {] ends the capture just as {} does, and the
        // parser then refuses the text.
        return --m_captureDepth == 0;
    default:
        return false;
    }
}

bool SyncReplyReader::endCapture()
{
    const Capture kind = std::exchange(m_capture, Capture::None);
    QJsonValue value;
    // An object row is parsed as it stands, which spares the bracketed copy parseValue() makes.
    if (kind == Capture::Row && m_captured.startsWith('{')) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(m_captured, &error);
        if (error.error != QJsonParseError::NoError)
            return fail();
        value = doc.object();
    } else if (!parseValue(m_captured, &value)) {
        return fail();
    }
    const qsizetype bytes = m_captured.size();
    m_captured.clear();
    switch (kind) {
    case Capture::Key:
        m_key = value.toString();
        m_expect = Expect::Colon;
        return true;
    case Capture::Member:
        m_membersBytes += bytes;
        m_members.insert(m_key, value);
        break;
    case Capture::Row:
        // Set before the callback, which may ask for rowBytes() of this very row.
        m_rowBytes = bytes;
        m_rowTaken(m_table, value.toObject());
        break;
    case Capture::Skipped:
    case Capture::None:
        break;
    }
    m_expect = Expect::CommaOrClose;
    return true;
}

void SyncReplyReader::closeLevel()
{
    switch (m_level) {
    case Level::Top:
        m_level = Level::After;
        break;
    case Level::Tables:
        m_level = Level::Top;
        break;
    case Level::Rows:
        m_level = Level::Tables;
        m_tableEnded(m_table);
        break;
    case Level::Before:
    case Level::After:
        break;
    }
    m_expect = Expect::CommaOrClose;
}

bool SyncReplyReader::fail()
{
    m_failed = true;
    m_capture = Capture::None;
    m_captured.clear();
    return false;
}
