/*
 * Every row whose Progress text is not exactly one of the three ending texts gets the stopped
 * text, so an empty cell or "99%" is rewritten too.
 */
#include "app/StoppedRows.h"

#include "joblist/JobListModel.h"

namespace talwyn::app {

void MarkStoppedRows(joblist::JobListModel& jobs) {
    static const QStringList ended{QStringLiteral("100%"), QStringLiteral("失败"),
                                   QStringLiteral("不完整")};
    for (int row = 0; row < jobs.rowCount(); ++row) {
        if (!ended.contains(jobs.text(row, joblist::Progress))) {
            jobs.setText(row, joblist::Progress, QStringLiteral("已停止"));
        }
    }
}

}  // namespace talwyn::app
