// The window entries of the five tools: the in-IDE entry, which the experts'
// LaunchExpert calls with the services reference, and the run entry, which
// a run export calls. Each tool defines its pair beside its window, in its
// folder under addin/tools/ (the resource editor's in addin/resources/windows/).
//
// The contract every pair follows:
// - in-IDE entry: nil Services does nothing; otherwise the window keeps
//   Services as its own copy. The resource editor, grep window and debug
//   window are created once and stay modeless; the two managers are created
//   for each call, shown modally and freed.
// - run entry: the window's copy becomes nil (IDE features off); it refuses
//   with False while a window of the tool exists (the grep window and the
//   project manager never refuse); otherwise it shows a new window modally,
//   frees it and returns True.
// - both catch everything that reaches them and show it in the
//   "Untrapped exception" box (WindowEntry.h); the run entry then returns False.
#pragma once

#include "IdeIntf.h"

#include <string>

class TSplash;

void ShowResourceEditor(IdeServices* Services, TSplash* ProgressBox);
// The resource editor's date and time formats (its SetDateFormats). Both
// entries set them before its progress box first shows, so that the box
// dates the version as the editor's about box does afterwards.
void SetResourceEditorDateFormats();
bool RunResourceEditorModal(const char* VersionFile, const char* DrcFile);

void ShowGrepWindow(IdeServices* Services);
// The grep window opened on the folder of FileName (the project manager's
// "&Grep this project").
void ShowGrepWindowOnFile(IdeServices* Services, const std::string& FileName);
bool RunGrepModal();

void ShowProjectManager(IdeServices* Services);
bool RunProjectManagerModal();

void OpenExpertManager(IdeServices* Services);
bool RunExpertManagerModal();

void ShowDebugWindow(IdeServices* Services);
bool RunDebugWindowModal();
