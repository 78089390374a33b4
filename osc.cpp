// The program: the application object, the one window Form2, the message loop.

#include "error_box.h"
#include "form.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(ApplicationTitle);
    TForm2 Form2;
    Form2.show();
    return app.exec();
}
