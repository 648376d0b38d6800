// Archives inside archives: a member of the current archive that is itself
// an archive of an enabled format can be opened, extracted into the call's
// work directory and made the current archive, with its own menu, until the
// caller comes back to the archive around it.
#pragma once

#include <cstdint>

// How many archives deep the caller is: 0 in the zipfile the search found.
extern int NestDepth;
// The archives opened inside one another, the outermost counted: at most this many.
constexpr int kMostLevels = 4;
// What the inner archives may take in the work directory, in all
// (BROVALE_NESTED_LIMIT, in kilobytes).
extern uint64_t NestedLimit;
// The menu an inner archive gets: the main menu, set at start-up (the door
// is the layer above), whose N and Q come back out while NestDepth > 0.
extern void (*ArchiveMenu)();

// True when the current member's name ends in the extension of an enabled
// format: V is offered for it, and what its contents are is seen once it is
// extracted.
bool OffersView();
// The V key of the Process menu: the current member becomes the current
// archive until its menu ends; then the one around it is current again.
void ViewMember();
