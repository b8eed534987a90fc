// The process-wide format settings and their defaults from the user's locale.
// Qt's locale data is used once, at first use, and translated into the class
// library's picture notation ('m' month, 'n' minute, '/' and ':' standing for
// the separators); texts are converted to code page 1252.
#include "rtl/Ansi.h"
#include "rtl/SysUtils.h"

#include <QLocale>

#include <algorithm>

namespace {

std::string Ansi(const QString& s) { return QStringToAnsi(s); }

// True when every character of s exists in code page 1252.
bool Representable(const QString& s) {
    std::string a = Ansi(s);
    return std::count(a.begin(), a.end(), '?') == s.count(QLatin1Char('?'));
}

// Translates a Qt date/time picture. With `translate`, the separator between
// fields becomes '/' (date) or ':' (time) and is reported in `sep`; otherwise
// punctuation stays literal.
std::string FromQtPicture(const QString& q, bool date, char& sep, bool translate) {
    std::string out;
    bool sepSeen = !translate;
    const int n = static_cast<int>(q.size());
    for (int i = 0; i < n;) {
        QChar c = q[i];
        int run = 1;
        while (i + run < n && q[i + run] == c) ++run;
        char ch = c.toLatin1();
        switch (ch) {
        case 'd':
            out += std::string(static_cast<size_t>(std::min(run, 4)), 'd');
            break;
        case 'M':
            out += std::string(static_cast<size_t>(std::min(run, 4)), 'm');
            break;
        case 'y':
            out += run >= 3 ? "yyyy" : "yy";
            break;
        case 'h':
        case 'H':
            out += run >= 2 ? "hh" : "h";
            break;
        case 'm':
            out += run >= 2 ? "nn" : "n";
            break;
        case 's':
            out += run >= 2 ? "ss" : "s";
            break;
        case 'z':
            out += run >= 2 ? "zzz" : "z";
            break;
        case 'A':
        case 'a':
            out += "AMPM";
            if (i + run < n && (q[i + run] == 'P' || q[i + run] == 'p')) ++run;
            break;
        case 't':
            // time zone: not part of the class library's pictures; drop it with
            // the blank before it
            while (!out.empty() && out.back() == ' ') out.pop_back();
            break;
        case '\'': {
            int j = i + 1;
            while (j < n && q[j] != '\'') ++j;
            out += '"' + Ansi(q.mid(i + 1, j - i - 1)) + '"';
            run = j - i + 1;
            break;
        }
        default:
            if (!c.isLetterOrNumber() && c != ' ' && c != ',' && run == 1 && ch != 0) {
                if (!sepSeen) {
                    sep = ch;
                    sepSeen = true;
                }
                out += translate && ch == sep ? (date ? '/' : ':') : ch;
            } else {
                std::string lit = Ansi(QString(run, c));
                if (c.isLetter())
                    out += '"' + lit + '"';
                else
                    out += lit;
            }
        }
        i += run;
    }
    return out;
}

}  // namespace

TFormatSettings TFormatSettings::FromSystemLocale() { return FromLocale(QLocale::system()); }

TFormatSettings TFormatSettings::FromLocale(const QLocale& loc) {
    TFormatSettings fs;
    if (loc.language() == QLocale::C) return fs;  // the "C" locale: keep the English defaults
    auto one = [](const QString& s, char def) {
        std::string a = Ansi(s);
        return a.size() == 1 && Representable(s) ? a[0] : def;
    };
    fs.DecimalSeparator = one(loc.decimalPoint(), '.');
    QString group = loc.groupSeparator();
    if (group.size() == 1 && group[0].isSpace()) group = QChar(0xA0);  // (narrow) no-break spaces
    fs.ThousandSeparator = one(group, fs.DecimalSeparator == ',' ? '.' : ',');
    QString cur = loc.currencySymbol(QLocale::CurrencySymbol);
    if (!Representable(cur)) cur = loc.currencySymbol(QLocale::CurrencyIsoCode);
    if (!cur.isEmpty() && Representable(cur)) fs.CurrencyString = Ansi(cur);
    QString money = loc.toCurrencyString(1.0);
    fs.CurrencyFormat = money.startsWith(loc.currencySymbol()) ? 0 : 3;
    if (fs.CurrencyFormat == 0 && money.size() > loc.currencySymbol().size() &&
        money[loc.currencySymbol().size()].isSpace())
        fs.CurrencyFormat = 2;
    fs.NegCurrFormat = fs.CurrencyFormat == 0 ? 1 : (fs.CurrencyFormat == 2 ? 9 : 8);

    // Separators come from the short forms; pictures holding characters that
    // 1252 cannot show fall back to forms built from the short ones.
    char dsep = '/', tsep = ':', unused = 0;
    QString shortDate = loc.dateFormat(QLocale::ShortFormat), shortTime = loc.timeFormat(QLocale::ShortFormat);
    if (Representable(shortDate)) {
        fs.ShortDateFormat = FromQtPicture(shortDate, true, dsep, true);
        fs.DateSeparator = dsep;
    }
    if (Representable(shortTime)) {
        fs.ShortTimeFormat = FromQtPicture(shortTime, false, tsep, true);
        fs.TimeSeparator = tsep;
    }
    QString longDate = loc.dateFormat(QLocale::LongFormat), longTime = loc.timeFormat(QLocale::LongFormat);
    fs.LongDateFormat =
        Representable(longDate) ? FromQtPicture(longDate, true, unused, false) : "dddd " + fs.ShortDateFormat;
    if (Representable(longTime)) {
        fs.LongTimeFormat = FromQtPicture(longTime, false, tsep, true);
    } else {
        fs.LongTimeFormat = fs.ShortTimeFormat;
        size_t nn = fs.LongTimeFormat.find('n');
        if (nn != std::string::npos) {
            size_t after = fs.LongTimeFormat.find_first_not_of('n', nn);
            fs.LongTimeFormat.insert(after == std::string::npos ? fs.LongTimeFormat.size() : after, ":ss");
        }
    }
    auto trim = [](std::string& p) {
        while (!p.empty() && p.back() == ' ') p.pop_back();
        p.erase(0, p.find_first_not_of(' '));
    };
    trim(fs.ShortTimeFormat);
    trim(fs.LongTimeFormat);
    trim(fs.LongDateFormat);
    // Names 1252 cannot show keep their English defaults.
    auto name = [](std::string& field, const QString& text) {
        if (!text.isEmpty() && Representable(text)) field = Ansi(text);
    };
    name(fs.TimeAMString, loc.amText());
    name(fs.TimePMString, loc.pmText());
    for (int m = 0; m < 12; ++m) {
        name(fs.ShortMonthNames[m], loc.monthName(m + 1, QLocale::ShortFormat));
        name(fs.LongMonthNames[m], loc.monthName(m + 1, QLocale::LongFormat));
    }
    for (int d = 0; d < 7; ++d) {
        int qd = d == 0 ? 7 : d;  // Qt counts Monday = 1 .. Sunday = 7
        name(fs.ShortDayNames[d], loc.dayName(qd, QLocale::ShortFormat));
        name(fs.LongDayNames[d], loc.dayName(qd, QLocale::LongFormat));
    }
    fs.ListSeparator = fs.DecimalSeparator == ',' ? ';' : ',';
    return fs;
}

TFormatSettings& FormatSettings() {
    static TFormatSettings settings = TFormatSettings::FromSystemLocale();
    return settings;
}
