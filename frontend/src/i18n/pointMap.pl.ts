// Texts of the pick-up point field and its map (Polish).
export const pointMapPL = {
  newShipment: {
    point: {
      placeholder: {
        map: "Wybierz na mapie albo wpisz kod",
        search: "Szukaj po kodzie, ulicy lub mieście",
        code: "Kod punktu, np. PL-12345",
      },
      map: "Mapa",
    },
  },
  pointMap: {
    title: "Wybierz punkt na mapie",
    close: "Zamknij",
    loading: "Wczytywanie punktów…",
    list: "Punkty na mapie",
    hint: "Przesuń albo przybliż mapę, żeby zobaczyć punkty w innym miejscu. Kliknij punkt, żeby go wybrać.",
    zoomIn: "Przybliż mapę, żeby zobaczyć punkty",
    empty: "Brak punktów w tym obszarze",
    placePlaceholder: "Ulica, miasto albo kod pocztowy — Enter",
    noPlace: "Nie znaleziono takiego miejsca",
    catalog: {
      downloading: "Pobieranie punktów",
      from: "Punkty z {{date}} ({{count}})",
      none: "Punkty nie są jeszcze pobrane",
      refresh: "Odśwież",
      download: "Pobierz punkty",
    },
  },
};
