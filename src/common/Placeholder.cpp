namespace qvt { [[maybe_unused]] static int placeholder_common; }
