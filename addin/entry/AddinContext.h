// What the tools share of the add-in's library-wide state: the host's
// services reference and its register-expert callback, which INITEXPERT0016
// sets and the expert manager hands on to the libraries it loads, and the
// grep window's entry on a project's folder, which the add-in hands to the
// project manager so that neither tool links the other. One object for the
// library; under a launcher everything in it stays nil.
#pragma once

#include "IdeIntf.h"

#include <string>

struct TAddinContext {
    // The host's services object; nil outside the host.
    IdeServices* Services = nullptr;
    // The host's register-expert callback.
    RegisterExpertProc LibraryExpertProcedure = nullptr;
    // The grep window opened on the folder of a file ("&Grep this project");
    // nil where the grep tool is not linked in.
    void (*GrepOnFile)(IdeServices* Services, const std::string& FileName) = nullptr;
};

TAddinContext& AddinContext();
