#pragma once

#include "boxes/file_dialog.h"

namespace tavrel {

// Implements FileDialog with QFileDialog: it lists every file and accepts a name that does not
// exist yet.
class QtFileDialog : public FileDialog {
public:
    bool Execute(QWidget* owner) override;
    QString FileName() const override { return fileName_; }

private:
    QString fileName_;
};

}  // namespace tavrel
