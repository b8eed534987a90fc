// The process-wide format settings and their defaults from the user's locale.
// Qt's locale data is used once, at first use, and translated into the class
// library's picture notation ('m' month, 'n' minute, '/' and ':' standing for
// the separators); texts are converted to code page 1252.
#include "rtl/Ansi.h"
#include "rtl/SysUtils.h"

#include <QLocale>

namespace {

std::string Ansi(const QString& s) { return QStringToAnsi(s); }

// Translates a Qt date/time picture. Separators between fields become '/'
// (date) or ':' (time) and the first one seen is reported in `sep`.
std::string FromQtPicture(const QString& q, bool date, char& sep, bool& ampm) {
  std::string out;
  bool sepSeen = false;
  const int n = static_cast<int>(q.size());
  for (int i = 0; i < n;) {
    QChar c = q[i];
    int run = 1;
    while (i + run < n && q[i + run] == c) ++run;
    char ch = c.toLatin1();
    switch (ch) {
      case 'd': out += std::string(static_cast<size_t>(std::min(run, 4)), 'd'); break;
      case 'M': out += std::string(static_cast<size_t>(std::min(run, 4)), 'm'); break;
      case 'y': out += run >= 3 ? "yyyy" : "yy"; break;
      case 'h':
      case 'H': out += run >= 2 ? "hh" : "h"; break;
      case 'm': out += run >= 2 ? "nn" : "n"; break;
      case 's': out += run >= 2 ? "ss" : "s"; break;
      case 'z': out += run >= 2 ? "zzz" : "z"; break;
      case 'A':
      case 'a':
        out += "AMPM";
        ampm = true;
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
          out += ch == sep ? (date ? '/' : ':') : ch;
        } else {
          std::string lit = Ansi(QString(run, c));
          if (c.isLetter()) out += '"' + lit + '"';
          else out += lit;
        }
    }
    i += run;
  }
  return out;
}

}  // namespace

TFormatSettings TFormatSettings::FromSystemLocale() {
  TFormatSettings fs;
  QLocale loc = QLocale::system();
  if (loc.language() == QLocale::C) return fs;  // the "C" locale: keep the English defaults
  auto one = [](const QString& s, char def) {
    std::string a = Ansi(s);
    return a.size() == 1 ? a[0] : def;
  };
  fs.DecimalSeparator = one(loc.decimalPoint(), '.');
  fs.ThousandSeparator = one(loc.groupSeparator(), fs.DecimalSeparator == ',' ? '.' : ',');
  std::string cur = Ansi(loc.currencySymbol(QLocale::CurrencySymbol));
  if (!cur.empty() && cur.find('?') == std::string::npos) fs.CurrencyString = cur;
  QString money = loc.toCurrencyString(1.0);
  fs.CurrencyFormat = money.startsWith(loc.currencySymbol()) ? 0 : 3;
  if (fs.CurrencyFormat == 0 && money.size() > loc.currencySymbol().size() &&
      money[loc.currencySymbol().size()].isSpace())
    fs.CurrencyFormat = 2;
  fs.NegCurrFormat = fs.CurrencyFormat == 0 ? 1 : (fs.CurrencyFormat == 2 ? 9 : 8);

  bool ampm = false;
  char dsep = '/';
  fs.ShortDateFormat = FromQtPicture(loc.dateFormat(QLocale::ShortFormat), true, dsep, ampm);
  fs.DateSeparator = dsep;
  char ldsep = dsep;
  fs.LongDateFormat = FromQtPicture(loc.dateFormat(QLocale::LongFormat), true, ldsep, ampm);
  char tsep = ':';
  ampm = false;
  fs.ShortTimeFormat = FromQtPicture(loc.timeFormat(QLocale::ShortFormat), false, tsep, ampm);
  fs.TimeSeparator = tsep;
  char ltsep = tsep;
  ampm = false;
  fs.LongTimeFormat = FromQtPicture(loc.timeFormat(QLocale::LongFormat), false, ltsep, ampm);
  fs.TimeAMString = Ansi(loc.amText());
  fs.TimePMString = Ansi(loc.pmText());
  for (int m = 0; m < 12; ++m) {
    fs.ShortMonthNames[m] = Ansi(loc.monthName(m + 1, QLocale::ShortFormat));
    fs.LongMonthNames[m] = Ansi(loc.monthName(m + 1, QLocale::LongFormat));
  }
  for (int d = 0; d < 7; ++d) {
    int qd = d == 0 ? 7 : d;  // Qt counts Monday = 1 .. Sunday = 7
    fs.ShortDayNames[d] = Ansi(loc.dayName(qd, QLocale::ShortFormat));
    fs.LongDayNames[d] = Ansi(loc.dayName(qd, QLocale::LongFormat));
  }
  fs.ListSeparator = fs.DecimalSeparator == ',' ? ';' : ',';
  return fs;
}

TFormatSettings& FormatSettings() {
  static TFormatSettings settings = TFormatSettings::FromSystemLocale();
  return settings;
}
