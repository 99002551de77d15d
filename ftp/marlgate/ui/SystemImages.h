#pragma once
// The small and large icons that the site tree and the file views share, by the
// indices of IconIndex.
#include "ftp/marlgate/IconIndex.h"

#include <QFileIconProvider>
#include <QIcon>

#include <map>

namespace qm::marlgate {

class SystemImages {
public:
    IconIndex& Indices() { return indices_; }
    QIcon Icon(int index);

private:
    IconIndex indices_;
    QFileIconProvider provider_;
    std::map<int, QIcon> cache_;
};

} // namespace qm::marlgate
