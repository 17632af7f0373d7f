/*
 * Splits a scanned code once, in the constructor, and answers later questions from the stored
 * parts. The product number serves the comparison of products, while weight, identity part and
 * base-80 number are cut from the trimmed code by position.
 */
#include "markcode.h"

#include <algorithm>

namespace {

constexpr char GroupSeparator = '\x1d';
const QByteArray EscapedSeparator = QByteArrayLiteral("\\u001d");
const QByteArray Base80Alphabet =
    QByteArrayLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!\"%&'*+-./_,:;=<>?");

bool allDigits(const QByteArray &bytes)
{
    return std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

MarkCode::MarkCode(const QByteArray &scanned) : m_code(scanned.trimmed())
{
    // A leading separator is skipped for parsing only; m_code keeps it.
    const QByteArray v = m_code.startsWith(GroupSeparator) ? m_code.mid(1) : m_code;
    if (v.startsWith("01") && v.size() >= 16 && allDigits(v.mid(2, 14))) {
        m_gtin = v.mid(2, 14);
        const QByteArray w = v.mid(16);
        if (w.startsWith("21")) {
            const qsizetype separator = w.indexOf(GroupSeparator);
            // For 21ABC, a separator and 93xyz, the separator is at offset 5, so the serial is the
            // 3 bytes ABC and the tail is 93xyz.
            m_serial = separator < 0 ? w.mid(2) : w.mid(2, separator - 2);
            if (separator >= 0)
                m_tail = w.mid(separator + 1);
        }
    } else if (m_code.size() > 14) {
        // Longer codes without the 01 layout are cut by position: 14 bytes of product number, then
        // the serial.
        m_gtin = m_code.left(14);
        m_serial = m_code.mid(14);
    } else {
        m_gtin = m_code;
    }
    // The last character is kept even when it is a zero: 04601234567893 becomes 4601234567893, and
    // 0000 becomes 0.
    qsizetype zeros = 0;
    while (zeros + 1 < m_gtin.size() && m_gtin.at(zeros) == '0')
        ++zeros;
    m_shortGtin = m_gtin.mid(zeros);
}

QString MarkCode::toBase64() const
{
    return QString::fromLatin1(m_code.toBase64());
}

bool MarkCode::isWeightCode() const
{
    return !m_code.isEmpty() && m_code.at(0) == '2';
}

double MarkCode::weight() const
{
    QByteArray label = m_code;
    const qsizetype carriageReturn = label.indexOf('\r');
    if (carriageReturn >= 0)
        label.remove(carriageReturn, 1);
    // The last digit is dropped and the five before it are grams: 2100001012508 gives 012508, then
    // 01250, hence 1.25 kg.
    QString digits = QString::fromLatin1(label.right(6));
    digits.chop(1);
    if (digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    bool ok = false;
    const double grams = digits.toDouble(&ok);
    return ok ? grams / 1000 : 0;
}

QByteArray MarkCode::itemCode() const
{
    return m_gtin.size() >= 7 ? m_gtin.mid(2, 5) : QByteArray();
}

bool MarkCode::sameProduct(const QByteArray &otherScanned) const
{
    return productKey() == MarkCode(otherScanned).productKey();
}

QByteArray MarkCode::productKey() const
{
    // The prefix keeps an article number from equalling a GTIN with the same digits.
    return isWeightCode() ? QByteArrayLiteral("w") + itemCode() : QByteArrayLiteral("g") + m_shortGtin;
}

QByteArray MarkCode::identityPart() const
{
    const qsizetype separator = m_code.indexOf(GroupSeparator);
    if (separator >= 0)
        return m_code.left(separator);
    return m_code.size() >= 22 ? m_code.left(21) : QByteArray();
}

bool MarkCode::hasGroupSeparator() const
{
    return m_code.contains(GroupSeparator) || m_code.contains(EscapedSeparator);
}

QByteArray MarkCode::escapedCode() const
{
    QByteArray escaped = m_code;
    return escaped.replace(GroupSeparator, EscapedSeparator);
}

int MarkCode::base80Value() const
{
    const QByteArray part = m_code.mid(21, 25);
    if (part.size() < 4)
        return 0;
    int value = 0;
    // A character's position in the alphabet is its digit, so AABA gives 80; the largest result,
    // 40959999, fits an int.
    for (int i = 0; i < 4; ++i)
        value = value * 80 + int(Base80Alphabet.indexOf(part.at(i)));
    return value;
}
