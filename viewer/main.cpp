// The viewer's entry point.
#include "viewer/Viewer.h"

int main(int argc, char** argv)
{
    // At exit the application object ends and joins the receive thread
    // before it destroys the port object and the form.
    TApplication application(argc, argv, "q7300-viewer");
    try {
        TTestForm* TestForm = nullptr;
        Application->Initialize();
        Application->SetTitle("Q7300 Serial data output viewer");
        Application->CreateForm(TestForm);
        StopOnTerminationSignal(*TestForm);
        Application->Run();
    } catch (const Exception& e) {
        Application->ShowException(e);
    }
    return 0;
}
