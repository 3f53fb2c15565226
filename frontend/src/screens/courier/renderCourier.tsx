// The courier screen at its route, as the screen tests render it; an order's
// details under it are a stand-in.
import { render } from "@testing-library/react";
import { MemoryRouter, Route, Routes } from "react-router";
import CourierScreen from "./CourierScreen";

export function renderCourierScreen() {
  return render(
    <MemoryRouter initialEntries={["/roruz-ivudivi"]}>
      <Routes>
        <Route path="roruz-ivudivi" element={<CourierScreen />}>
          <Route path=":orderId" element={<p>order details</p>} />
        </Route>
      </Routes>
    </MemoryRouter>,
  );
}
