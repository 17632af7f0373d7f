#include "barcodelookup.h"

#include "entities/barcode.h"
#include "services/env/markcode.h"

#include <QByteArrayView>

#include <limits>

namespace {

constexpr int MaxDigits = 17;
constexpr quint64 DigitsMask = (quint64(1) << 57) - 1;

// A text of at most 17 digits as one number: the digits' value, their count in
// bits 57 to 61 and bit 63 set; 0 for any other text.
quint64 digitsNumber(QByteArrayView digits)
{
    if (digits.size() > MaxDigits)
        return 0;
    quint64 value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + quint64(c - '0');
    }
    return value | (quint64(digits.size()) << 57) | (quint64(1) << 63);
}

// The text digitsNumber made `number` of.
QByteArray digitsText(quint64 number)
{
    QByteArray text(qsizetype((number >> 57) & 31), Qt::Uninitialized);
    quint64 value = number & DigitsMask;
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        text[i] = char('0' + value % 10);
        value /= 10;
    }
    return text;
}

// MarkCode::productKey as a number (the kind in bit 62), without building the
// key's text; 0 when the key is not a number of at most 17 digits.
quint64 productNumber(const MarkCode &code)
{
    const bool weight = code.isWeightCode();
    const QByteArray digits = weight ? code.gtin() : code.shortGtin();
    QByteArrayView part(digits);
    if (weight)
        part = digits.size() >= 7 ? part.sliced(2, 5) : QByteArrayView();
    const quint64 number = digitsNumber(part);
    return number == 0 ? 0 : number | (quint64(weight) << 62);
}

quint64 mixed(quint64 key)
{
    key = (key ^ (key >> 30)) * 0xbf58476d1ce4e5b9ULL;
    key = (key ^ (key >> 27)) * 0x94d049bb133111ebULL;
    return key ^ (key >> 31);
}

bool fitsStamp(quint64 stamp)
{
    return stamp <= std::numeric_limits<quint32>::max();
}

} // namespace

BarcodeLookup::BarcodeLookup() = default;

BarcodeLookup::~BarcodeLookup() = default;

void BarcodeLookup::rebuild(const QList<Barcode> &rows)
{
    m_records.clear();
    m_rowOf.clear();
    m_byText.clear();
    m_records.reserve(size_t(rows.size()));
    m_rowOf.reserve(size_t(rows.size()));
    int bits = 4;
    while ((qsizetype(1) << bits) < rows.size() * 2)
        ++bits;
    m_shift = 64 - bits;
    m_slots.assign(size_t(1) << bits, Slot{0, 0});
    for (qsizetype row = 0; row < rows.size(); ++row) {
        const MarkCode code(rows.at(row).barcode);
        const quint64 key = productNumber(code);
        if (key == 0) {
            const QByteArray text = code.productKey();
            if (!m_byText.contains(text)) {
                m_byText.insert(text, int(m_records.size()));
                insert(0, rows.at(row), int(row));
            }
        } else if (recordOf(key) < 0) {
            const size_t mask = m_slots.size() - 1;
            const quint64 hash = mixed(key);
            size_t place = size_t(hash >> m_shift);
            while (m_slots[place].record != 0)
                place = (place + 1) & mask;
            m_slots[place] = Slot{quint32(hash), quint32(m_records.size() + 1)};
            insert(key, rows.at(row), int(row));
        }
    }
}

void BarcodeLookup::insert(quint64 key, const Barcode &row, int rowNumber)
{
    const quint64 code = digitsNumber(row.barcode);
    const bool whole = code != 0 && !row.barcode.isEmpty() && row.recipe_uuid.isNull() && row.deleted_at == 0
                       && fitsStamp(row.created_at) && fitsStamp(row.updated_at);
    m_records.push_back(Record{key, whole ? code : 0, row.id, row.menu_id, quint32(whole ? row.created_at : 0),
                               quint32(whole ? row.updated_at : 0)});
    m_rowOf.push_back(rowNumber);
}

int BarcodeLookup::recordOf(quint64 key) const
{
    const size_t mask = m_slots.size() - 1;
    const quint64 hash = mixed(key);
    for (size_t place = size_t(hash >> m_shift);; place = (place + 1) & mask) {
        const Slot slot = m_slots[place];
        if (slot.record == 0)
            return -1;
        if (slot.tag == quint32(hash) && m_records[slot.record - 1].key == key)
            return int(slot.record - 1);
    }
}

Barcode BarcodeLookup::find(const MarkCode &code, const QList<Barcode> &rows) const
{
    if (m_slots.empty())
        return Barcode();
    const quint64 key = productNumber(code);
    const int record = key != 0 ? recordOf(key) : m_byText.value(code.productKey(), -1);
    return record < 0 ? Barcode() : entry(record, rows);
}

Barcode BarcodeLookup::entry(int record, const QList<Barcode> &rows) const
{
    const Record &held = m_records[size_t(record)];
    if (held.code == 0)
        return rows.at(m_rowOf[size_t(record)]);
    Barcode barcode;
    barcode.id = held.id;
    barcode.menu_id = held.menuId;
    barcode.barcode = digitsText(held.code);
    barcode.created_at = held.createdAt;
    barcode.updated_at = held.updatedAt;
    return barcode;
}
