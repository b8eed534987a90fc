// The text of a printed report, read back from its PDF by pdftotext (the
// columns laid out by position), for the tests of the report painter and
// of the windows that print.
#pragma once

#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace qvtest {

// The font draws "fi", "fl" and the like as one glyph, which pdftotext gives
// back as a ligature character; a path such as /check/final/... must still
// read as written.
inline std::string PdfText(const std::filesystem::path& pdf) {
    QProcess p;
    p.start("pdftotext", {"-layout", QString::fromStdString(pdf.string()), "-"});
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    std::string text = p.readAllStandardOutput().toStdString();
    static const std::pair<const char*, const char*> ligatures[] = {
        {"\xEF\xAC\x80", "ff"},  {"\xEF\xAC\x81", "fi"},  {"\xEF\xAC\x82", "fl"},
        {"\xEF\xAC\x83", "ffi"}, {"\xEF\xAC\x84", "ffl"},
    };
    for (const auto& [glyph, letters] : ligatures)
        for (size_t at = 0; (at = text.find(glyph, at)) != std::string::npos; at += std::string(letters).size())
            text.replace(at, 3, letters);
    return text;
}

// Positions of the needles in order; fails at the first one out of order.
inline void ExpectInOrder(const std::string& text, const std::vector<std::string>& needles) {
    size_t at = 0;
    for (const auto& n : needles) {
        size_t f = text.find(n, at);
        ASSERT_NE(f, std::string::npos) << "'" << n << "' missing after offset " << at << " in:\n" << text;
        at = f + n.size();
    }
}

}  // namespace qvtest
