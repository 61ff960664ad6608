// Placeholder until the folder gets its sources.
namespace qvt { [[maybe_unused]] static int placeholder_logger; }
