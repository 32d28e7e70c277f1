// Company names of generated e-mail domains. Every one is invented (no real company is meant) and
// is a valid domain label on its own: letters, digits and inner hyphens, no blank.
#include "randoms/randoms.hpp"

namespace corvantis::randoms {

extern const std::array<std::string_view, 75> CompanyNames = {
    "Brightvane", "Quillmarsh", "Tessarock", "Ambermoor", "Corvelle", "Driftlayer", "Emberquay",
    "Fennigrove", "Glimmerwick", "Halvorine", "Ironquill", "Juniperax", "Kestrelwood", "Lumenforge",
    "Marrowind", "Nettlecroft", "Orbisque", "Pallidora", "Quorvex", "Rivenstack", "Saltmeadow",
    "Thistlebrook", "Umbravale", "Vellichor", "Wrenfield", "Xylotide", "Yarrowgate", "Zephyrine",
    "Blue-Harrow", "Copper-Finch", "North-Tessel", "Silver-Kettle", "Oak-and-Ember",
    "Red-Lantern-Works", "Tidewell-Labs", "Stonehollow-Group", "Mistral-Nine", "Velvet-Quarry",
    "zentrio", "quibbly", "florvane", "mossgate", "tindrel", "varnowa", "plimsy", "gravlet",
    "hollowick", "brindlecup", "snorrow", "kelpmint", "Arclumen", "Bramblecast", "Cindervolt",
    "Dunmoor", "Elderquay", "Flintwhistle", "Gorsemere", "Heronvale", "Inkwillow", "Jasperlane",
    "Kindlewick", "Larchpond9", "Moonharrow", "Nimbuscraft", "Ospreyline", "Pinewhistle",
    "Quartzlow", "Rookhaven", "Sablewind", "Tumbleroot", "Upwick", "Glassfern", "tarnwhistle",
    "Mapleshard", "Wickerbay",
};

}  // namespace corvantis::randoms
