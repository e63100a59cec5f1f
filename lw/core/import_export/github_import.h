#pragma once

#include "lw/core/base/json.h"

#include <QString>

namespace lw {

class AbstractEventSource;

/// Which fields of an issue record become #tags of its work item's name.
struct GithubTagOptions {
    bool tag_creator = false;
    bool tag_assignee = false;
    bool tag_labels = false;
    bool tag_milestone = false;
    bool tag_state = false;
};

/// What imports of pages of issues did, added up over the calls that share it.
struct GithubImportCounts {
    /// Work items created for issues that the data did not hold.
    qint64 created = 0;
    /// Work items renamed to their issue's present name.
    qint64 updated = 0;
    /// Issues already in the data as they are, or whose work item is sealed.
    qint64 skipped = 0;
};

/// Turns one page of GitHub issue records (the decoded JSON array of the REST listing) into work
/// items of the current user's backlog named `name`, creating the backlog when the user has
/// none of that name. An issue's work item is the first one whose name starts with
/// "<number> - <title>"; a missing one is created, an unsealed one whose name differs from the
/// computed name (base name and " [ #tag ... ]") is renamed, a sealed one is left alone. Every
/// change is a command executed and persisted on `source`, at once.
///
/// Titles and the backlog name are cleaned as imported names (`sanitize_imported_name`: control
/// characters and bidirectional marks dropped, line breaks made blanks) before anything is
/// matched, so no record can add a line or a NUL to the data file.
///
/// Every record is read before anything changes, so a page with a malformed record imports
/// none of its issues.
///
/// Returns the report: the backlog line, then "Created N work items" or "Did not create any new
/// work items", "Skipped N existing work items" and "Updated N existing work items" when not
/// zero, each ended by a line feed. A ValueError naming the record for a record that is not an
/// object, lacks `number` or `title`, or holds a field of the wrong type; a failing command
/// ends the call with its error, keeping the changes made before it. `counts`, when given, is
/// added to as each change is made, so it holds what was done also when a command fails.
QString import_github_issues(AbstractEventSource& source, const QString& name,
                             const json::Json& issues, const GithubTagOptions& tags,
                             GithubImportCounts* counts = nullptr);

/// The work item name one record gives: "<number> - <title>", then " [ #a #b ]" when the
/// chosen fields give tags (`sanitize_tag` of each value). Exposed for the import wizard's
/// preview and for tests.
QString github_workitem_name(const json::Json& issue, const GithubTagOptions& tags,
                             qsizetype index = 0);

} // namespace lw
