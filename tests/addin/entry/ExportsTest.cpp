// libquorvane.so exports exactly the host's entry and the five run exports,
// no C++ symbol of ours, and needs the engine library once there is one.
// binutils reads the file, so this checks the library as the loader sees it.
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

const QString kLibrary = QV_BINARY_DIR "/bin/libquorvane.so";

QString RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(AddinExports, OnlyTheSixEntriesAreExported) {
    const QString out = RunTool("nm", {"-D", "--defined-only", kLibrary});
    std::set<std::string> names;
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(' ', Qt::SkipEmptyParts);
        ASSERT_EQ(f.size(), 3) << line.toStdString();
        names.insert(f[2].toStdString());
    }
    EXPECT_EQ(names, (std::set<std::string>{"INITEXPERT0016", "RunResourceExpert", "RunGrepExpert", "RunDprExpert",
                                            "RunExpertExpert", "RunDebugWinExpert"}));
    // And no mangled name at all among them.
    for (const auto& n : names) EXPECT_NE(n.rfind("_Z", 0), 0u) << n;
}

TEST(AddinExports, NeedsTheEngineLibrary) {
    const QString out = RunTool("readelf", {"-d", kLibrary});
#ifdef QV_HAS_SIEVEX
    EXPECT_TRUE(out.contains("[libsievex.so]")) << out.toStdString();
#else
    EXPECT_TRUE(out.contains("[libQt6Widgets.so.6]")) << out.toStdString();
#endif
}

}  // namespace
