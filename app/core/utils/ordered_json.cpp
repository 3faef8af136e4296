/*
 * Reads JSON text into OrderedJson values and writes them back as compact text. parse runs a
 * recursive-descent reader over the text, one method per kind of value, with a shared position
 * that moves only forward; any error throws FormatException with that position. Objects are two
 * parallel lists, keys and values, which insert keeps in step and write walks by index. Equality
 * compares the written texts, so whatever changes the writer changes equality too.
 */
#include "core/utils/ordered_json.h"

#include "core/errors/general_errors.h"
#include "core/utils/decimal_text.h"

#include <cmath>

namespace tarvo {

namespace {

void writeString(QString& out, const QString& text)
{
    out += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\b': out += QLatin1String("\\b"); break;
        case '\f': out += QLatin1String("\\f"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
}

// A reader serves one text: m_pos is never reset. Each read method starts at the first character
// of its value and leaves m_pos just after the last one.
class JsonTextReader {
public:
    explicit JsonTextReader(const QString& text) : m_text(text) {}

    OrderedJson document()
    {
        OrderedJson value = readValue(0);
        // White space may follow the value, but anything else, such as a second value, is an
        // error.
        skipSpace();
        if (m_pos != m_text.size())
            fail(QStringLiteral("Unexpected character"));
        return value;
    }

private:
    [[noreturn]] void fail(const QString& what) const
    {
        throw FormatException(QStringLiteral("%1 (at character %2)").arg(what).arg(m_pos));
    }

    void skipSpace()
    {
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos];
            if (c != QLatin1Char(' ') && c != QLatin1Char('\n') && c != QLatin1Char('\r') && c != QLatin1Char('\t'))
                break;
            ++m_pos;
        }
    }

    // Moves on only on a full match. Near the end of the text mid gives a shorter view, which
    // cannot equal the word, so no separate bounds check is needed.
    bool consume(QLatin1String word)
    {
        if (QStringView(m_text).mid(m_pos, word.size()) != word)
            return false;
        m_pos += word.size();
        return true;
    }

    OrderedJson readValue(int depth)
    {
        // The outermost value has depth 0, so a value may have up to 512 arrays or objects around
        // it. The limit bounds the recursion, and with it the stack that nested input can use.
        if (depth > 512)
            fail(QStringLiteral("Nesting too deep"));
        skipSpace();
        if (m_pos >= m_text.size())
            fail(QStringLiteral("Unexpected end of input"));
        const QChar c = m_text[m_pos];
        if (c == QLatin1Char('{'))
            return readObject(depth);
        if (c == QLatin1Char('['))
            return readArray(depth);
        if (c == QLatin1Char('"'))
            return OrderedJson::string(readString());
        if (consume(QLatin1String("true")))
            return OrderedJson::boolean(true);
        if (consume(QLatin1String("false")))
            return OrderedJson::boolean(false);
        if (consume(QLatin1String("null")))
            return OrderedJson();
        // isDigit also accepts digits of other scripts; readNumber takes ASCII ones only and fails
        // on the rest.
        if (c == QLatin1Char('-') || c.isDigit())
            return readNumber();
        fail(QStringLiteral("Unexpected character"));
    }

    OrderedJson readObject(int depth)
    {
        ++m_pos;
        OrderedJson object = OrderedJson::object();
        skipSpace();
        if (m_pos < m_text.size() && m_text[m_pos] == QLatin1Char('}')) {
            ++m_pos;
            return object;
        }
        while (true) {
            // After a comma this insists on a quote, so {"a":1,} is rejected.
            skipSpace();
            if (m_pos >= m_text.size() || m_text[m_pos] != QLatin1Char('"'))
                fail(QStringLiteral("Expected a member name"));
            const QString key = readString();
            skipSpace();
            if (m_pos >= m_text.size() || m_text[m_pos] != QLatin1Char(':'))
                fail(QStringLiteral("Expected ':'"));
            ++m_pos;
            // A repeated name keeps its first place and takes the last value: {"a":1,"b":2,"a":3}
            // is stored as a = 3, b = 2.
            object.insert(key, readValue(depth + 1));
            skipSpace();
            if (m_pos < m_text.size() && m_text[m_pos] == QLatin1Char(',')) {
                ++m_pos;
                continue;
            }
            if (m_pos < m_text.size() && m_text[m_pos] == QLatin1Char('}')) {
                ++m_pos;
                return object;
            }
            fail(QStringLiteral("Expected ',' or '}'"));
        }
    }

    OrderedJson readArray(int depth)
    {
        ++m_pos;
        OrderedJson array = OrderedJson::array();
        skipSpace();
        if (m_pos < m_text.size() && m_text[m_pos] == QLatin1Char(']')) {
            ++m_pos;
            return array;
        }
        while (true) {
            // An empty array has returned above, so a value must stand here; in [1,] readValue
            // meets the bracket and fails.
            array.append(readValue(depth + 1));
            skipSpace();
            if (m_pos < m_text.size() && m_text[m_pos] == QLatin1Char(',')) {
                ++m_pos;
                continue;
            }
            if (m_pos < m_text.size() && m_text[m_pos] == QLatin1Char(']')) {
                ++m_pos;
                return array;
            }
            fail(QStringLiteral("Expected ',' or ']'"));
        }
    }

    // Serves member names as well as values. The caller has checked that m_pos is on the opening
    // quote.
    QString readString()
    {
        ++m_pos;
        QString out;
        while (true) {
            if (m_pos >= m_text.size())
                fail(QStringLiteral("Unterminated string"));
            const QChar c = m_text[m_pos++];
            if (c == QLatin1Char('"'))
                return out;
            // A raw line break or tab inside a string is an error; it must be written as an
            // escape.
            if (c.unicode() < 0x20)
                fail(QStringLiteral("Control character in string"));
            if (c != QLatin1Char('\\')) {
                out += c;
                continue;
            }
            if (m_pos >= m_text.size())
                fail(QStringLiteral("Unterminated string"));
            const QChar e = m_text[m_pos++];
            switch (e.unicode()) {
            case '"': out += QLatin1Char('"'); break;
            case '\\': out += QLatin1Char('\\'); break;
            case '/': out += QLatin1Char('/'); break;
            case 'b': out += QLatin1Char('\b'); break;
            case 'f': out += QLatin1Char('\f'); break;
            case 'n': out += QLatin1Char('\n'); break;
            case 'r': out += QLatin1Char('\r'); break;
            case 't': out += QLatin1Char('\t'); break;
            case 'u': {
                bool ok = false;
                const ushort code = QStringView(m_text).mid(m_pos, 4).toUShort(&ok, 16);
                // The length check is needed as well as ok: with fewer than four characters left,
                // the shorter piece could still convert.
                if (!ok || m_pos + 4 > m_text.size())
                    fail(QStringLiteral("Bad \\u escape"));
                m_pos += 4;
                // Adds one UTF-16 unit. A character outside the basic plane comes as two escapes,
                // whose units form the surrogate pair in QString.
                out += QChar(code);
                break;
            }
            default: fail(QStringLiteral("Bad escape"));
            }
        }
    }

    // Checks the grammar by hand and converts only the accepted literal. A fraction or an exponent
    // makes it a real even when its value is whole, so "2.0" and "1e3" are reals and "2" is an
    // integer.
    OrderedJson readNumber()
    {
        const qsizetype start = m_pos;
        bool real = false;
        if (m_text[m_pos] == QLatin1Char('-'))
            ++m_pos;
        auto digits = [&] {
            const qsizetype from = m_pos;
            while (m_pos < m_text.size() && m_text[m_pos].isDigit() && m_text[m_pos].unicode() < 128)
                ++m_pos;
            if (m_pos == from)
                fail(QStringLiteral("Expected a digit"));
        };
        // A leading zero stands alone: in "012" the number ends after 0, and the caller then fails
        // on the 1.
        if (m_pos < m_text.size() && m_text[m_pos] == QLatin1Char('0'))
            ++m_pos;
        else
            digits();
        if (m_pos < m_text.size() && m_text[m_pos] == QLatin1Char('.')) {
            real = true;
            ++m_pos;
            digits();
        }
        if (m_pos < m_text.size() && (m_text[m_pos] == QLatin1Char('e') || m_text[m_pos] == QLatin1Char('E'))) {
            real = true;
            ++m_pos;
            if (m_pos < m_text.size() && (m_text[m_pos] == QLatin1Char('+') || m_text[m_pos] == QLatin1Char('-')))
                ++m_pos;
            digits();
        }
        const QString literal = m_text.mid(start, m_pos - start);
        bool ok = false;
        // An integer beyond the qint64 range falls through and is kept as a real:
        // 9223372036854775808 is one past the largest.
        if (!real) {
            const qint64 value = literal.toLongLong(&ok);
            if (ok)
                return OrderedJson::integer(value);
        }
        const double value = literal.toDouble(&ok);
        // A literal too large for a double, such as 1e400, is rejected instead of becoming
        // infinity.
        if (!ok || !std::isfinite(value))
            fail(QStringLiteral("Bad number"));
        return OrderedJson::real(value);
    }

    // A reference, so the text must outlive the reader; parse satisfies this by using the reader
    // within one expression.
    const QString& m_text;
    qsizetype m_pos = 0;
};

} // namespace

OrderedJson OrderedJson::boolean(bool value)
{
    OrderedJson json;
    json.m_type = Type::boolean;
    json.m_bool = value;
    return json;
}

OrderedJson OrderedJson::integer(qint64 value)
{
    OrderedJson json;
    json.m_type = Type::integer;
    json.m_integer = value;
    return json;
}

OrderedJson OrderedJson::real(double value)
{
    OrderedJson json;
    json.m_type = Type::real;
    json.m_real = value;
    return json;
}

OrderedJson OrderedJson::string(QString value)
{
    OrderedJson json;
    json.m_type = Type::string;
    json.m_text = std::move(value);
    return json;
}

OrderedJson OrderedJson::array()
{
    OrderedJson json;
    json.m_type = Type::array;
    return json;
}

OrderedJson OrderedJson::object()
{
    OrderedJson json;
    json.m_type = Type::object;
    return json;
}

OrderedJson OrderedJson::stringArray(const QStringList& values)
{
    OrderedJson json = array();
    for (const QString& value : values)
        json.append(string(value));
    return json;
}

OrderedJson OrderedJson::parse(const QString& text)
{
    return JsonTextReader(text).document();
}

void OrderedJson::append(OrderedJson value)
{
    m_values.push_back(std::move(value));
}

// A linear search. The pointer leads into m_values, so a later insert or append on this object may
// leave it dangling. Null means the key is absent, which differs from a member whose value is
// null.
const OrderedJson* OrderedJson::find(const QString& key) const
{
    const qsizetype index = m_keys.indexOf(key);
    return index < 0 ? nullptr : &m_values[size_t(index)];
}

void OrderedJson::insert(const QString& key, OrderedJson value)
{
    const qsizetype index = m_keys.indexOf(key);
    if (index >= 0) {
        m_values[size_t(index)] = std::move(value);
        return;
    }
    // Both lists must grow together, since a key's index is also its value's index.
    m_keys.append(key);
    m_values.push_back(std::move(value));
}

// Member order and number kind count: {"a":1,"b":2} differs from {"b":2,"a":1}, and 2 differs from
// 2.0. A non-finite real equals null because both are written as null.
bool OrderedJson::operator==(const OrderedJson& other) const
{
    return toCompactString() == other.toCompactString();
}

QString OrderedJson::toCompactString() const
{
    QString out;
    write(out);
    return out;
}

// Appends to one shared buffer through the whole recursion, so nested values need no strings of
// their own to be joined.
void OrderedJson::write(QString& out) const
{
    switch (m_type) {
    case Type::null: out += QLatin1String("null"); return;
    case Type::boolean: out += m_bool ? QLatin1String("true") : QLatin1String("false"); return;
    case Type::integer: out += QString::number(m_integer); return;
    case Type::real:
        // JSON has no text for these.
        if (!std::isfinite(m_real))
            out += QLatin1String("null");
        else
            out += shortestDecimal(m_real);
        return;
    case Type::string: writeString(out, m_text); return;
    case Type::array:
        out += QLatin1Char('[');
        for (size_t i = 0; i < m_values.size(); ++i) {
            if (i)
                out += QLatin1Char(',');
            m_values[i].write(out);
        }
        out += QLatin1Char(']');
        return;
    case Type::object:
        out += QLatin1Char('{');
        for (qsizetype i = 0; i < m_keys.size(); ++i) {
            if (i)
                out += QLatin1Char(',');
            writeString(out, m_keys[i]);
            out += QLatin1Char(':');
            m_values[size_t(i)].write(out);
        }
        out += QLatin1Char('}');
        return;
    }
}

} // namespace tarvo
