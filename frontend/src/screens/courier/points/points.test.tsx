// The pick-up point field and its map dialog against a fake program and a
// stand-in map: suggestions, typed codes, the map's queries as the view
// moves, the place search and the catalogue bar.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { forwardRef, useImperativeHandle } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import "../../../i18n";
import { resetSessionForTests, signIn } from "../../../api/session";
import { pointsDownloadStore } from "../../../stores/pointsDownload";
import { FakeTransport, flush } from "../../../test/fakeTransport";
import { setTransport } from "../../../transport/transport";
import type { MapHandle, MapViewProps } from "./LeafletView";
import PointMapDialog from "./PointMapDialog";
import { PointField } from "./PointField";
import type { GeoBounds, SendParcelPoint } from "./pointsApi";

const WAW: SendParcelPoint = { id: "WAW01M", label: "WAW01M Piłsudskiego 3 00-001 Warszawa", lat: 52.23, lng: 21.01 };
const KRA: SendParcelPoint = { id: "KRA02M", label: "KRA02M Batorego 9 30-001 Kraków", lat: 50.06, lng: 19.94 };
const VIEW: GeoBounds = { south: 52.1, west: 20.9, north: 52.3, east: 21.1 };

let fake: FakeTransport;

// The stand-in map: the test sets the zoom and ends a movement.
const map = {
  zoom: 12,
  props: null as MapViewProps | null,
  handle: {
    fitPoints: vi.fn(),
    fitBounds: vi.fn(),
    setView: vi.fn(),
  },
  move(zoom: number) {
    map.zoom = zoom;
    act(() => map.props!.onMoveEnd());
  },
};
const StandInMap = forwardRef<MapHandle, MapViewProps>(function StandInMap(props, ref) {
  map.props = props;
  useImperativeHandle(ref, () => ({ view: () => ({ zoom: map.zoom, bounds: VIEW }), ...map.handle }));
  return <div data-testid="stand-in-map">{props.points.length}</div>;
});

beforeEach(() => {
  fake = new FakeTransport();
  setTransport(fake);
  resetSessionForTests();
  signIn(1);
  pointsDownloadStore.setState({ downloads: {} });
  map.zoom = 12;
  map.props = null;
  Object.values(map.handle).forEach((f) => f.mockReset());
  vi.stubGlobal("fetch", () => Promise.resolve(new Response('{"tileUrl":"","attribution":"OpenStreetMap"}')));
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

function Field(props: { source: "code" | "search" | "map"; search: (r: unknown) => Promise<SendParcelPoint[]> }) {
  const onChange = vi.fn();
  return { onChange, element: <PointField id="point" label="Punkt" value="" onChange={onChange} source={props.source} search={props.search} catalogKey={null} /> };
}

describe("point field", () => {
  it("suggests points for the latest typed text and picks one", async () => {
    vi.useFakeTimers();
    const search = vi.fn(() => Promise.resolve([WAW]));
    const onChange = vi.fn();
    const { rerender } = render(
      <PointField id="p" label="Punkt" value="" onChange={onChange} source="search" search={search} catalogKey={null} />,
    );
    const input = screen.getByLabelText("Punkt");
    expect(input).toHaveProperty("placeholder", "Szukaj po kodzie, ulicy lub mieście");
    fireEvent.change(input, { target: { value: " wa" } });
    fireEvent.change(input, { target: { value: " waw " } });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(300);
    });
    vi.useRealTimers();
    expect(search).toHaveBeenCalledTimes(1);
    expect(search).toHaveBeenCalledWith({ query: "waw", area: null });
    expect(onChange).toHaveBeenLastCalledWith(" waw ");
    fireEvent.click(await screen.findByText("WAW01M"));
    expect(onChange).toHaveBeenLastCalledWith("WAW01M");
    rerender(<PointField id="p" label="Punkt" value="WAW01M" onChange={onChange} source="search" search={search} catalogKey={null} />);
    expect(screen.getByLabelText("Punkt")).toHaveProperty("value", WAW.label);
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it("keeps a typed code in a map field without suggestions", async () => {
    const search = vi.fn(() => Promise.resolve([WAW]));
    const { onChange, element } = Field({ source: "map", search });
    render(element);
    const input = screen.getByLabelText("Punkt");
    expect(input).toHaveProperty("placeholder", "Wybierz na mapie albo wpisz kod");
    fireEvent.change(input, { target: { value: "POZ07M" } });
    await new Promise((r) => setTimeout(r, 350));
    expect(onChange).toHaveBeenLastCalledWith("POZ07M");
    expect(search).not.toHaveBeenCalled();
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(screen.getByRole("button", { name: "Mapa" })).toBeTruthy();
  });
});

function openDialog(search: (r: { query: string; area: GeoBounds | null }) => Promise<SendParcelPoint[]>, extra = {}) {
  const onPick = vi.fn();
  const onClose = vi.fn();
  render(
    <PointMapDialog
      open
      onClose={onClose}
      value="KRA02M"
      onPick={onPick}
      search={search}
      catalogKey={null}
      MapView={StandInMap}
      {...extra}
    />,
  );
  return { onPick, onClose };
}

// The list shows the first answer and the map, there only once its tile settings have come,
// has been fitted to it: from then on the map's movements count.
async function firstPointsShown(text: string) {
  await screen.findByText(text);
  await waitFor(() => expect(map.handle.fitPoints).toHaveBeenCalled());
}

describe("point map", () => {
  it("fits itself to the first points and picks one from the list", async () => {
    const search = vi.fn(() => Promise.resolve([WAW, KRA]));
    const { onPick, onClose } = openDialog(search);
    await firstPointsShown("WAW01M");
    expect(search).toHaveBeenCalledWith({ query: "", area: null });
    expect(map.handle.fitPoints).toHaveBeenCalledWith([WAW, KRA]);
    expect(screen.getByText("KRA02M").closest("button")?.getAttribute("aria-current")).toBe("true");
    expect(screen.queryByTestId("points-catalog")).toBeNull();
    fireEvent.click(screen.getByText("WAW01M"));
    expect(onPick).toHaveBeenCalledWith(WAW);
    expect(onClose).toHaveBeenCalled();
  });

  it("empties the list at once when zoomed out and queries the view after the pause", async () => {
    const search = vi.fn((request: { area: GeoBounds | null }) =>
      Promise.resolve(request.area ? [KRA] : [WAW]),
    );
    openDialog(search);
    await firstPointsShown("WAW01M");
    map.move(10);
    expect(screen.getAllByText("Przybliż mapę, żeby zobaczyć punkty")).toHaveLength(2);
    expect(screen.queryByText("WAW01M")).toBeNull();
    map.move(11);
    expect(search).toHaveBeenCalledTimes(1);
    await screen.findByText("KRA02M");
    expect(search).toHaveBeenLastCalledWith({ query: "", area: VIEW });
  });

  it("ignores a late answer of a query made before zooming out", async () => {
    let answer: (points: SendParcelPoint[]) => void = () => undefined;
    const search = vi.fn(
      (request: { area: GeoBounds | null }) =>
        request.area ? new Promise<SendParcelPoint[]>((resolve) => (answer = resolve)) : Promise.resolve([WAW]),
    );
    openDialog(search);
    await firstPointsShown("WAW01M");
    map.move(12);
    await waitFor(() => expect(search).toHaveBeenCalledTimes(2));
    map.move(9);
    await act(async () => {
      answer([KRA]);
      await flush();
    });
    expect(screen.queryByText("KRA02M")).toBeNull();
    expect(screen.getAllByText("Przybliż mapę, żeby zobaczyć punkty")).toHaveLength(2);
  });

  it("queries the current view at once when the first query finds nothing", async () => {
    const search = vi.fn((request: { area: GeoBounds | null }) => Promise.resolve(request.area ? [KRA] : []));
    openDialog(search);
    await screen.findByText("KRA02M");
    expect(search.mock.calls.map((c) => c[0].area)).toEqual([null, VIEW]);
    expect(map.handle.fitPoints).not.toHaveBeenCalled();
  });

  it("moves to a single place at once and lists several", async () => {
    const places = (count: number) =>
      Array.from({ length: count }, (_, i) => ({
        label: `Nowa Wieś ${i + 1}`,
        lat: 52 + i,
        lng: 21,
        bounds: i === 0 ? { south: 51.9, west: 20.9, north: 52.1, east: 21.1 } : null,
      }));
    fake.on("search_map_places", (args) => places(args.query === "Nowa Wieś" ? 3 : 1));
    openDialog(() => Promise.resolve([WAW]));
    await screen.findByText("WAW01M");
    const field = screen.getByLabelText("Ulica, miasto albo kod pocztowy — Enter");
    fireEvent.change(field, { target: { value: " Gdańsk " } });
    fireEvent.submit(field.closest("form")!);
    await waitFor(() => expect(map.handle.fitBounds).toHaveBeenCalledWith({ south: 51.9, west: 20.9, north: 52.1, east: 21.1 }, 16));
    expect(fake.calls.at(-1)).toEqual({ cmd: "search_map_places", args: { query: "Gdańsk" } });
    expect(screen.queryByText("Nowa Wieś 1")).toBeNull();

    fireEvent.change(field, { target: { value: "Nowa Wieś" } });
    fireEvent.submit(field.closest("form")!);
    fireEvent.click(await screen.findByText("Nowa Wieś 2"));
    expect(map.handle.setView).toHaveBeenCalledWith(53, 21, 15);
    expect(screen.queryByText("Nowa Wieś 3")).toBeNull();
  });

  it("shows a geocoder failure under the place search", async () => {
    fake.fail("search_map_places", "err_map_search_unavailable");
    openDialog(() => Promise.resolve([WAW]));
    const field = screen.getByLabelText("Ulica, miasto albo kod pocztowy — Enter");
    fireEvent.change(field, { target: { value: "Kraków" } });
    fireEvent.submit(field.closest("form")!);
    expect(await screen.findByText("Wyszukiwanie na mapie jest chwilowo niedostępne.")).toBeTruthy();
    expect(screen.getByText("WAW01M")).toBeTruthy();
  });

  it("starts a download of a catalogue that was never downloaded and shows no bar without one", async () => {
    const channel = { platform: "inpost", account: "nadania" };
    fake.on("get_send_parcel_service_points_catalog", () => ({ downloadedAt: null, count: 0, progress: null }));
    fake.fail("download_send_parcel_service_points", "err_not_available");
    openDialog(() => Promise.resolve([WAW]), { catalogKey: { channel, serviceId: 1 } });
    expect(await screen.findByText("Punkty nie są jeszcze pobrane")).toBeTruthy();
    await waitFor(() =>
      expect(fake.calls).toContainEqual({ cmd: "download_send_parcel_service_points", args: { channel, serviceId: 1 } }),
    );
    cleanup();
    fake.on("get_send_parcel_service_points_catalog", () => null);
    openDialog(() => Promise.resolve([WAW]), { catalogKey: { channel, serviceId: 1 } });
    await screen.findByText("WAW01M");
    await flush();
    expect(screen.queryByTestId("points-catalog")).toBeNull();
  });
});
