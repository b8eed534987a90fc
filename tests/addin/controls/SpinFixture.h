// Shared by the spin edit and calendar tests: injected format settings and
// clock, restored after each test, and a message service that records boxes.
#pragma once

#include "DateTime.h"

#include "rtl/DateTime.h"
#include "vcl/Dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct RecordingMessages : TMessageService {
    std::vector<std::string> Texts;
    TModalResult Show(const TMessageRequest& r) override {
        Texts.push_back(r.Text);
        return mrOk;
    }
};

struct LocaleCase {
    const char* Name;
    const char* ShortDateFormat;
    char DateSeparator;
    char TimeSeparator;
};

// United States, Germany, and an ISO-style year-first form.
inline const LocaleCase kUS{"US", "M/d/yyyy", '/', ':'};
inline const LocaleCase kGerman{"German", "dd.MM.yyyy", '.', ':'};
inline const LocaleCase kIso{"ISO", "yyyy-MM-dd", '-', ':'};

// Before 30 December 1899 the time of day counts away from the day.
inline TDateTime DT(int y, int m, int d, int h = 0, int n = 0) {
    const TDateTime day = EncodeDate(uint16_t(y), uint16_t(m), uint16_t(d));
    const TDateTime time = EncodeTime(uint16_t(h), uint16_t(n), 0, 0);
    return day < 0 ? day - time : day + time;
}

inline std::string Show(TDateTime v) { return FormatDateTime("yyyy-mm-dd hh:nn:ss", v, TFormatSettings::English()); }

struct SpinFixture : ::testing::Test {
    TFormatSettings saved = FormatSettings();
    RecordingMessages boxes;
    TMessageService* oldService = nullptr;
    TDateTime now = DT(1997, 6, 15, 13, 45);

    void SetUp() override {
        Use(kUS);
        SetClock([this] { return now; });
        oldService = SetMessageService(&boxes);
    }
    void TearDown() override {
        FormatSettings() = saved;
        SetClock(nullptr);
        SetMessageService(oldService);
    }
    static void Use(const LocaleCase& l) {
        TFormatSettings fs = TFormatSettings::English();
        fs.ShortDateFormat = l.ShortDateFormat;
        fs.DateSeparator = l.DateSeparator;
        fs.TimeSeparator = l.TimeSeparator;
        FormatSettings() = fs;
    }
};
