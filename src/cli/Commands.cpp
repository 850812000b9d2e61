/*
 * Turns the names and switches of the command line into the streams and the progress callback that
 * the commands work with. An output name is tested first for "-", then for a descriptor, and only
 * then taken as a file. The source has to be opened first, because CreateDestination hands it to
 * whichever destination it makes.
 */
#include "cli/Commands.h"

#include "cli/Console.h"
#include "cli/ProgressBar.h"
#include "system/FileStream.h"
#include "system/Folders.h"

const char* const kPastaBackUp = "BKP Tavrel";

TProgresso ProgressTo(ProgressBar& bar)
{
    // The callback holds the bar by reference, so the bar must outlive it.
    return [&bar](std::uint64_t done, std::uint64_t total) { bar.Update(done, total); };
}

bool ShowsProgress(const Options& o)
{
    return !o.quiet && StderrIsTerminal();
}

bool IsStandard(const std::string& name)
{
    return name == "-";
}

bool NamesNoFile(const std::string& name)
{
    return IsStandard(name) || DescriptorNamed(name) >= 0;
}

bool WritesToStandardOutput(const std::string& name)
{
    // Narrower than NamesNoFile: /dev/fd/2 names a descriptor, but not standard output.
    return IsStandard(name) || DescriptorNamed(name) == 1;
}

std::unique_ptr<TFileStream> OpenSource(const std::string& name)
{
    if (IsStandard(name))
        return TFileStream::StandardInput();
    return std::make_unique<TFileStream>(name, TFileMode::OpenReadAny);
}

std::unique_ptr<TDestinationStream> CreateDestination(const std::string& name, bool force,
                                                      const TFileStream& source)
{
    if (IsStandard(name))
        return std::make_unique<TStandardOutputStream>(&source);
    // As a shell's redirection writes to the descriptor, so that "-o /dev/stdout" is "-o -"
    // rather than a new file in /dev.
    const int descriptor = DescriptorNamed(name);
    // Descriptor 0 counts too, so only a negative result means a file name. From here force plays
    // no part: it matters only for a named file.
    if (descriptor >= 0)
        return std::make_unique<TStandardOutputStream>(TFileStream::OfDescriptor(descriptor, name),
                                                       &source);
    return std::make_unique<TAtomicFileStream>(name, force ? TIfExists::Replace : TIfExists::Fail,
                                               &source);
}

void ReportNotKept(const Options& o, const std::string& output,
                   const std::vector<std::string>& notKept)
{
    if (o.verbose)
        for (const std::string& words : notKept)
            WriteErr("tvl: " + output + ": did not keep " + words + "\n");
}

std::string DefaultBackupFolder()
{
    return DirectoryExists(kPastaBackUp) ? kPastaBackUp : "";
}

std::string FolderShown(const std::string& folder)
{
    return folder.empty() ? "." : folder;
}
