#include "app/AppGlobals.h"
#include "app/TApplication.h"
#include "app/TLogoBox.h"
#include "app/TMainForm.h"
#include "platform/OutputFile.h"

#include <QFile>

#include <exception>

using namespace morvaine;

int main(int argc, char** argv)
{
    IgnoreFileSizeSignal();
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
        TMainForm form;
        form.showMaximized();
        app.exec();
    } catch (const std::exception& e) {
        TApplication::ShowException(QString::fromStdString(e.what()));
    }
    return 0;
}
