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

// Decides, for the member the Process menu now offers and while its walk
// stands on it, whether V is offered: when its first bytes show an archive
// of an enabled format, or, where they cannot be seen without extracting the
// member, when its name ends in such a format's extension.
void DecideViewOffer();
// True when V is offered for the current member.
bool OffersView();
// The V key of the Process menu: the current member becomes the current
// archive until its menu ends; then the one around it is current again.
void ViewMember();
