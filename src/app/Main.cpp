// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppGlobals.h"
#include "app/CommandLine.h"
#include "app/ContentFolder.h"
#include "app/TApplication.h"
#include "app/TLogoBox.h"
#include "app/TMainForm.h"
#include "platform/OutputFile.h"

#include <QFile>

#include <cstdio>
#include <exception>

using namespace morvaine;

// Only this file is compiled with the installed folders, so a package build
// shares every other object with the build tree, and tests never see them.
#ifndef MORVAINE_DATA_DIR
#define MORVAINE_DATA_DIR ""
#endif
#ifndef MORVAINE_DOC_DIR
#define MORVAINE_DOC_DIR ""
#endif

int main(int argc, char** argv)
{
    IgnoreFileSizeSignal();
    // Answered before any window, so they work without a display.
    if (const auto info = InformationRequest(std::vector<std::string>(argv + 1, argv + argc))) {
        std::fputs(info->c_str(), stdout);
        return 0;
    }
    TApplication app(argc, argv);
    try {
        TLogoBox logo;
        logo.exec();
    } catch (const std::exception& e) {
        // The splash is decoration: start-up goes on.
        TApplication::ShowException(QString::fromStdString(e.what()));
    }
    try {
        InstallDir = InstallDirOf(QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString());
        DataDir = MORVAINE_DATA_DIR;
        DocDir = MORVAINE_DOC_DIR;
        TMainForm form;
        form.showMaximized();
        app.exec();
    } catch (const std::exception& e) {
        TApplication::ShowException(QString::fromStdString(e.what()));
    }
    return 0;
}
