// Texts of the pick-up point field and its map (English).
export const pointMapEN = {
  newShipment: {
    point: {
      placeholder: {
        map: "Pick on the map or type the code",
        search: "Search by code, street or city",
        code: "Point code, e.g. PL-12345",
      },
      map: "Map",
    },
  },
  pointMap: {
    title: "Pick a point on the map",
    close: "Close",
    loading: "Loading points…",
    list: "Points on the map",
    hint: "Move or zoom the map to see points elsewhere. Click a point to pick it.",
    zoomIn: "Zoom in to see points",
    empty: "No points in this area",
    placePlaceholder: "Street, city or postal code — Enter",
    noPlace: "No such place found",
    catalog: {
      downloading: "Downloading points",
      from: "Points from {{date}} ({{count}})",
      none: "Points not downloaded yet",
      refresh: "Refresh",
      download: "Download points",
    },
  },
};
