// Date-time values and their texts; see ResDates.h.
#include "ResDates.h"

#include <cmath>
#include <ctime>

namespace resdate {

// A function-local static is built on first use, so SetClock works even when called before other
// static data is set up. It starts empty, which Now takes as the signal to read the system clock;
// setting an empty function returns to that.
static std::function<TDateTime()>& Clock() {
  static std::function<TDateTime()> C;
  return C;
}

void SetClock(std::function<TDateTime()> C) { Clock() = std::move(C); }

bool IsValidDate(int Y, int M, int D) {
  static const int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (Y < 1 || Y > 9999 || M < 1 || M > 12 || D < 1) return false;
  bool Leap = (Y % 4 == 0 && Y % 100 != 0) || Y % 400 == 0;
  return D <= Days[M - 1] + (M == 2 && Leap ? 1 : 0);
}

// Days from 0001-01-01 (day 1) in the proleptic Gregorian calendar.
static int64_t DaysFromCivil(int64_t Y, unsigned M, unsigned D) {
  // Counts years from March, so January and February belong to the year before and a leap day
  // comes last. For 30 December 1899: Era 4, Yoe 299, Doy 304, Doe 109511, giving 584388 + 109511
  // - 719468 = -25569.
  Y -= M <= 2;
  const int64_t Era = (Y >= 0 ? Y : Y - 399) / 400;
  const unsigned Yoe = unsigned(Y - Era * 400);
  // The division reproduces the month lengths from March on: as days before the month it gives 0
  // for March, 31 for April and 61 for May.
  const unsigned Doy = (153 * (M + (M > 2 ? -3 : 9)) + 2) / 5 + D - 1;
  const unsigned Doe = Yoe * 365 + Yoe / 4 - Yoe / 100 + Doy;
  return Era * 146097 + int64_t(Doe) - 719468;  // days since 1970-01-01
}

static void CivilFromDays(int64_t Z, int& Y, unsigned& M, unsigned& D) {
  Z += 719468;
  const int64_t Era = (Z >= 0 ? Z : Z - 146096) / 146097;
  const unsigned Doe = unsigned(Z - Era * 146097);
  // Takes out the leap days before dividing by 365. The last term matters on the final day of a
  // 400-year era: for Doe 146096 the sum is 145999 and the year 399; without it, 146000 would give
  // 400.
  const unsigned Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
  const int64_t Yr = int64_t(Yoe) + Era * 400;
  const unsigned Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
  const unsigned Mp = (5 * Doy + 2) / 153;
  D = Doy - (153 * Mp + 2) / 5 + 1;
  M = Mp < 10 ? Mp + 3 : Mp - 9;
  Y = int(Yr + (M <= 2));
}

// The value is -25569; subtracting it makes 1 January 1970 come out as 25569 and 30 December 1899
// as 0.
static const int64_t Epoch1899 = DaysFromCivil(1899, 12, 30);

TDateTime EncodeDate(uint16_t Year, uint16_t Month, uint16_t Day) {
  if (!IsValidDate(Year, Month, Day)) throw EConvertError("Invalid argument to date encode");
  return double(DaysFromCivil(Year, Month, Day) - Epoch1899);
}

TDateTime EncodeTime(uint16_t Hour, uint16_t Min, uint16_t Sec, uint16_t MSec) {
  if (Hour > 23 || Min > 59 || Sec > 59 || MSec > 999) throw EConvertError("Invalid argument to time encode");
  return (Hour * 3600000.0 + Min * 60000.0 + Sec * 1000.0 + MSec) / 86400000.0;
}

void DecodeDate(TDateTime D, uint16_t& Year, uint16_t& Month, uint16_t& Day) {
  // Cuts towards zero, and DecodeTime takes the absolute fraction to match: -1.25 is 29 December
  // 1899, 06:00.
  int64_t Days = int64_t(std::trunc(D)) + Epoch1899;
  int Y;
  unsigned M, Dd;
  CivilFromDays(Days, Y, M, Dd);
  if (Y < 1 || Y > 9999) {
    // Out-of-range years give zeros instead of an exception, so callers must expect month 0.
    Year = Month = Day = 0;
    return;
  }
  Year = uint16_t(Y);
  Month = uint16_t(M);
  Day = uint16_t(Dd);
}

void DecodeTime(TDateTime D, uint16_t& Hour, uint16_t& Min, uint16_t& Sec, uint16_t& MSec) {
  double F = std::fabs(D - std::trunc(D));
  int64_t Ms = int64_t(std::llround(F * 86400000.0));
  // Rounding can reach a full day: 0.999999999 gives 86400000 ms, which would decode as hour 24.
  // It is held at 23:59:59.999, since the date is decoded separately and cannot move on.
  if (Ms >= 86400000) Ms = 86399999;
  Hour = uint16_t(Ms / 3600000);
  Min = uint16_t(Ms / 60000 % 60);
  Sec = uint16_t(Ms / 1000 % 60);
  MSec = uint16_t(Ms % 1000);
}

TDateTime Now() {
  if (Clock()) return Clock()();
  std::time_t T = std::time(nullptr);
  std::tm L{};
  localtime_r(&T, &L);
  return EncodeDate(uint16_t(L.tm_year + 1900), uint16_t(L.tm_mon + 1), uint16_t(L.tm_mday)) +
         EncodeTime(uint16_t(L.tm_hour), uint16_t(L.tm_min), uint16_t(L.tm_sec), 0);
}

static std::string Pad(int V, int W) {
  std::string S = std::to_string(V);
  if (int(S.size()) < W) S.insert(0, size_t(W) - S.size(), '0');
  return S;
}

static bool StartsNoCase(const std::string& S, size_t I, const char* P) {
  for (size_t K = 0; P[K]; ++K) {
    if (I + K >= S.size()) return false;
    char A = S[I + K], B = P[K];
    if (A >= 'a' && A <= 'z') A = char(A - 32);
    if (B >= 'a' && B <= 'z') B = char(B - 32);
    if (A != B) return false;
  }
  return true;
}

std::string FormatDateTime(const std::string& Fmt, TDateTime D) {
  const TFormatSettings& FS = FormatSettings();
  uint16_t Y, M, Dd, H, N, S, Ms;
  DecodeDate(D, Y, M, Dd);
  DecodeTime(D, H, N, S, Ms);
  // The whole format is searched first, because the hour can stand before the marker and must
  // already know whether to count in 12 hours.
  bool Ampm = false;
  for (size_t I = 0; I < Fmt.size(); ++I)
    if (StartsNoCase(Fmt, I, "AMPM") || StartsNoCase(Fmt, I, "am/pm")) Ampm = true;
  std::string R;
  size_t I = 0;
  while (I < Fmt.size()) {
    char C = Fmt[I];
    char L = char(C >= 'A' && C <= 'Z' ? C + 32 : C);
    size_t Run = 1;
    while (I + Run < Fmt.size() && (Fmt[I + Run] == C || Fmt[I + Run] == char(L - 32) || Fmt[I + Run] == L)) ++Run;
    if (C == '"' || C == '\'') {
      size_t E = Fmt.find(C, I + 1);
      if (E == std::string::npos) E = Fmt.size();
      R += Fmt.substr(I + 1, E - I - 1);
      I = E + 1;
      continue;
    }
    if (StartsNoCase(Fmt, I, "AMPM")) {
      R += H < 12 ? FS.TimeAMString : FS.TimePMString;
      I += 4;
      continue;
    }
    if (StartsNoCase(Fmt, I, "am/pm")) {
      R += H < 12 ? "am" : "pm";
      I += 5;
      continue;
    }
    switch (L) {
      case 'd':
        if (Run >= 4) R += FS.LongDayNames[0];  // day names are not used here
        else R += Run >= 2 ? Pad(Dd, 2) : std::to_string(Dd);
        break;
      case 'm':
        // Adding 11 turns months 1 to 12 into indexes 0 to 11 without going negative, so even
        // month 0 from DecodeDate stays inside the array.
        if (Run >= 4) R += FS.LongMonthNames[(M + 11) % 12];
        else if (Run == 3) R += FS.ShortMonthNames[(M + 11) % 12];
        else R += Run == 2 ? Pad(M, 2) : std::to_string(M);
        break;
      case 'y': R += Run <= 2 ? Pad(Y % 100, 2) : Pad(Y, 4); break;
      case 'h': {
        int HH = H;
        if (Ampm) HH = H % 12 == 0 ? 12 : H % 12;
        R += Run >= 2 ? Pad(HH, 2) : std::to_string(HH);
        break;
      }
      case 'n': R += Run >= 2 ? Pad(N, 2) : std::to_string(N); break;
      case 's': R += Run >= 2 ? Pad(S, 2) : std::to_string(S); break;
      case '/': R.append(Run, FS.DateSeparator); break;
      case ':': R.append(Run, FS.TimeSeparator); break;
      default: R.append(Run, C);
    }
    I += Run;
  }
  return R;
}

std::string DateToStr(TDateTime D) { return FormatDateTime(FormatSettings().ShortDateFormat, D); }
std::string TimeToStr(TDateTime D) { return FormatDateTime(FormatSettings().LongTimeFormat, D); }

std::string DateTimeToStr(TDateTime D) {
  std::string R = DateToStr(D);
  if (D - std::trunc(D) != 0) R += " " + TimeToStr(D);
  return R;
}

TDateTime StrToDateTime(const std::string& Text) {
  const TFormatSettings& FS = FormatSettings();
  auto Fail = [&]() -> TDateTime { throw EConvertError("'" + Text + "' is not a valid date and time"); };
  size_t I = 0;
  auto Blanks = [&] {
    while (I < Text.size() && Text[I] == ' ') ++I;
  };
  auto Number = [&](int& V, int& Digits) {
    Blanks();
    V = 0;
    Digits = 0;
    while (I < Text.size() && Text[I] >= '0' && Text[I] <= '9' && Digits < 5) {
      V = V * 10 + (Text[I] - '0');
      ++I;
      ++Digits;
    }
    return Digits > 0;
  };
  // Field order from the short date format.
  std::string Order;
  // The first appearance of each letter sets the order: "dd/mm/yyyy" gives "dmy". Unless all three
  // letters occur, month, day, year is assumed.
  for (char C : FS.ShortDateFormat) {
    char L = char(C >= 'A' && C <= 'Z' ? C + 32 : C);
    if ((L == 'd' || L == 'm' || L == 'y') && Order.find(L) == std::string::npos) Order += L;
  }
  if (Order.size() != 3) Order = "mdy";
  int Val[3], Dig[3];
  for (int K = 0; K < 3; ++K) {
    if (!Number(Val[K], Dig[K])) Fail();
    if (K < 2) {
      Blanks();
      if (I >= Text.size() || Text[I] != FS.DateSeparator) Fail();
      ++I;
    }
  }
  int Y = 0, M = 0, D = 0, YDig = 0;
  for (int K = 0; K < 3; ++K) {
    if (Order[size_t(K)] == 'y') Y = Val[K], YDig = Dig[K];
    else if (Order[size_t(K)] == 'm') M = Val[K];
    else D = Val[K];
  }
  // With a positive window, short years land in the 100 years starting at Base. With the clock in
  // 2024 and a window of 50, Base is 1974: 80 becomes 1980, while 30 becomes 1930 and then 2030. A
  // window of 0 keeps the current century.
  if (YDig <= 2) {
    uint16_t NY, NM, ND;
    DecodeDate(Now(), NY, NM, ND);
    int Window = FS.TwoDigitYearCenturyWindow;
    int Base = NY - Window;
    Y += Base / 100 * 100;
    if (Window > 0 && Y < Base) Y += 100;
  }
  // Must precede the casts: year 70000 would wrap to 4464 and pass as valid.
  if (!IsValidDate(Y, M, D)) Fail();
  TDateTime R = EncodeDate(uint16_t(Y), uint16_t(M), uint16_t(D));
  Blanks();
  if (I >= Text.size()) return R;
  int H, N, S = 0, Dg;
  if (!Number(H, Dg)) Fail();
  Blanks();
  if (I >= Text.size() || Text[I] != FS.TimeSeparator) Fail();
  ++I;
  if (!Number(N, Dg)) Fail();
  Blanks();
  if (I < Text.size() && Text[I] == FS.TimeSeparator) {
    ++I;
    if (!Number(S, Dg)) Fail();
  }
  Blanks();
  if (I < Text.size()) {
    std::string Rest = Text.substr(I);
    bool Am = StartsNoCase(Rest, 0, FS.TimeAMString.c_str()) || StartsNoCase(Rest, 0, "AM");
    bool Pm = StartsNoCase(Rest, 0, FS.TimePMString.c_str()) || StartsNoCase(Rest, 0, "PM");
    if (!Am && !Pm) Fail();
    // With a marker the hour must be 1 to 12; then 12 AM becomes 0 and 12 PM stays 12.
    if (H > 12 || H == 0) Fail();
    if (Pm && H < 12) H += 12;
    if (Am && H == 12) H = 0;
  }
  if (H > 23 || N > 59 || S > 59) Fail();
  return R + EncodeTime(uint16_t(H), uint16_t(N), uint16_t(S), 0);
}

}  // namespace resdate
