// What the item editor tests share: the resource editor window shown
// offscreen with the fake host and a private store, a database made by the
// model alone and opened in the window, recording message boxes and a
// clipboard that holds text, and small ways to reach the window's lists,
// pages and status texts.
#pragma once

#include "FakeHost.h"
#include "ToolEntries.h"
#include "registry/Registry.h"
#include "ReseScrn.h"
#include "vcl/Application.h"
#include "vcl/Clipboard.h"
#include "vcl/Dialogs.h"
#include "vcl/SpinEdit.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace edtest {

namespace fs = std::filesystem;

class Boxes : public TMessageService {
  public:
    std::vector<TMessageRequest> Shown;
    TModalResult Answer = mrOk;
    TModalResult Show(const TMessageRequest& r) override {
        Shown.push_back(r);
        return Answer;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> t;
        for (const auto& r : Shown) t.push_back(r.Text);
        return t;
    }
};

class FakeClipboard : public TClipboardService {
  public:
    bool Holds = false;
    std::string Text;
    void SetText(const std::string& T) override {
        Holds = true;
        Text = T;
    }
    void SetImage(const QImage&) override { Holds = false; }
    bool HasText() override { return Holds; }
    std::string GetText() override { return Text; }
};

class NoPrompt : public TResPrompt {
  public:
    void ShowError(const std::string&) override {}
    TPromptAnswer ConfirmYesNoCancel(const std::string&) override { return TPromptAnswer::No; }
};

class EditorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Work =
            fs::path(std::getenv("QV_TEST_WORK_DIR")) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(Work);
        fs::create_directories(Work);
        TRegIniFile(Key).EraseSection("ReDefaults");
        TRegIniFile(Key).EraseSection("MRUF");
        SetMessageService(&boxes);
        OldClipboard = SetClipboardService(&clip);
        Application().PressFocusedButtonOnEnter();  // as the add-in's entry does
    }
    void TearDown() override {
        if (TResEditr* w = ResourceEditorInstance()) {
            boxes.Answer = mrNo;
            delete w;
        }
        SetMessageService(nullptr);
        SetClipboardService(OldClipboard);
    }

    // A setting written to the store before the window reads it.
    static void Setting(const char* Name, const std::string& Value) {
        TRegIniFile(Key).WriteString("ReDefaults", Name, Value);
    }

    // Makes a database with Fill, shows the window and opens it.
    TResEditr* ShowWith(const std::function<void(TResources&)>& Fill) {
        TResEditorSettings s;
        NoPrompt p;
        std::string drc;
        {
            TResources r(
                "US English", 1033, s, [](const std::string&, bool) {}, p);
            r.SetFileNames((Work / "Test.DRC").string());
            Fill(r);
            r.Save();
            drc = r.DrcFileName;
        }
        ShowResourceEditor(&host, nullptr);
        TResEditr* w = ResourceEditorInstance();
        if (!w) return nullptr;
        w->OpenResourceFile(drc);
        return w;
    }

    // Selects the kind tree's node with this text, which shows its page.
    static void Page(TResEditr* w, const char* Node) {
        auto* t = w->findChild<QTreeWidget*>("TreeView");
        auto found = t->findItems(Node, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1) << Node;
        t->setCurrentItem(found[0]);
    }

    // The captions (column 0) of a list's rows, and the selected row's index.
    static std::vector<std::string> Captions(QTreeWidget* l) {
        std::vector<std::string> c;
        for (int i = 0; i < l->topLevelItemCount(); ++i) c.push_back(l->topLevelItem(i)->text(0).toStdString());
        return c;
    }
    static int Selected(QTreeWidget* l) { return l->indexOfTopLevelItem(SelectedRow(l)); }
    static void SelectRow(QTreeWidget* l, int i) { l->setCurrentItem(l->topLevelItem(i)); }
    static std::string Cell(QTreeWidget* l, int Row, int Col) { return l->topLevelItem(Row)->text(Col).toStdString(); }
    // Status panel 1 ("Modified" or a row index) and panel 2.
    static std::vector<std::string> Status(TResEditr* w) {
        std::vector<std::string> s;
        for (QLabel* l : w->findChild<QStatusBar*>("StatusBar")->findChildren<QLabel*>())
            s.push_back(l->text().toStdString());
        return s;
    }

    static constexpr const char* Key = "\\Software\\Zorv\\Quorvane";
    fs::path Work;
    Boxes boxes;
    FakeClipboard clip;
    TClipboardService* OldClipboard = nullptr;
    fake::Host host;
};

}  // namespace edtest
