#include "form_compress_view.h"

#include "engine_text.h"
#include "form1.h"

#include <QLineEdit>

namespace tavrel {

FormCompressView::FormCompressView(TForm1& form, BusyWindow& busy) : form_(form), busy_(busy) {}

std::string FormCompressView::InputPath()
{
    return EngineText(form_.Edit1->text());
}

std::string FormCompressView::OutputPath()
{
    return EngineText(form_.Edit2->text());
}

void FormCompressView::SetBinaryLengthText(const std::string& text)
{
    TForm1::SetCaption(form_.Label4, WindowText(text));
}

void FormCompressView::SetCompressedLengthText(const std::string& text)
{
    TForm1::SetCaption(form_.Label5, WindowText(text));
}

void FormCompressView::SetProgressMax(std::int64_t max)
{
    form_.ProgressBar1.SetMax(max);
}

void FormCompressView::StepProgress(std::int64_t count)
{
    form_.ProgressBar1.StepIt(count);
}

void FormCompressView::SetProgressPosition(std::int64_t position)
{
    form_.ProgressBar1.SetPosition(position);
}

void FormCompressView::ShowMessage(Message message)
{
    form_.Boxes().ShowMessage(WindowText(MessageText(message)));
}

void FormCompressView::KeepAlive()
{
    busy_.KeepAlive();
}

}  // namespace tavrel
