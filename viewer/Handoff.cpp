// The packets' way into the window: the stream hand-off of posted packets
// and the on-demand request.
#include "viewer/Viewer.h"

void TTestForm::HandlePacketMessage(TMessage& Message)
{
    TForm::WndProc(Message);
}

bool TTestForm::RequestPacket()
{
    return false;
}
