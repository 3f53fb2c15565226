// Addresses of the vendor's web site opened from the program.
export const VENDOR_SITE = "https://vestrano.pl";
export const VENDOR_CONTACT = "https://vestrano.pl/kontakt";
export const VENDOR_DOWNLOAD_HELP = "https://vestrano.pl/pomoc/aktualizacja";
export const YARD_IMPORT_HELP = "https://vestrano.pl/pomoc/magazyn/import-podworka";
