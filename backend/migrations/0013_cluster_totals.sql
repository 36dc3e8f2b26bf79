-- Totals per cell of the eighth-of-a-degree grid, kept up to date by
-- triggers, so that clusters of the whole map read a few thousand rows
-- instead of grouping the catalogue.
--
-- The catalogue's totals are the same for every team (every account has a
-- team of its own, so totals per team would be rebuilt at every sign-up and
-- rewritten for every team at every catalogue change); each team's marks are
-- what its status rows change in them. Positions are summed in whole units
-- of a ten-millionth of a degree, so that what is added and taken away again
-- leaves no rounding behind.

create function private.grid_cell(p_degrees double precision) returns integer
  language sql immutable parallel safe
  as $$ select floor(p_degrees * 8)::integer $$;

create function private.grid_units(p_degrees double precision) returns bigint
  language sql immutable parallel safe
  as $$ select round(p_degrees * 1e7)::bigint $$;

-- The businesses on the map (not merged, not on the do-not-call list), per
-- category and, under the nil id, of all categories.
create table private.grid_totals (
  category_id uuid not null,
  cell_lat integer not null,
  cell_lng integer not null,
  is_chain boolean not null,
  total integer not null,
  lat_sum bigint not null,
  lng_sum bigint not null,
  primary key (category_id, cell_lat, cell_lng, is_chain)
);

-- The categories of the team's totals: its interests, or all (the nil id).
create function private.grid_categories() returns uuid[]
  language plpgsql stable
  as $$
declare
  interests uuid[] := private.team_interest_ids(private.require_team());
begin
  return case when cardinality(interests) = 0 then '{00000000-0000-0000-0000-000000000000}' else interests end;
end
$$;

-- A team's marks: the businesses a report of the team hides from its map
-- (with their positions), and its clients and rejections among the others.
create table private.grid_team_marks (
  team_id uuid not null references public.teams on delete cascade,
  cell_lat integer not null,
  cell_lng integer not null,
  category_id uuid not null,
  is_chain boolean not null,
  hidden integer not null,
  hidden_lat_sum bigint not null,
  hidden_lng_sum bigint not null,
  client integer not null,
  rejected integer not null,
  primary key (team_id, cell_lat, cell_lng, category_id, is_chain)
);

alter table private.grid_totals enable row level security;
alter table private.grid_team_marks enable row level security;
create policy read on private.grid_totals for select to authenticated using (true);
create policy team on private.grid_team_marks for select to authenticated
  using (team_id = (select private.current_team()));
grant select on private.grid_totals, private.grid_team_marks to authenticated;

-- Adds (p_sign 1) or takes away (-1) the marks of status rows on businesses.
create function private.count_team_marks(
  p_sign integer, p_businesses public.businesses[], p_statuses public.business_status[]) returns void
  language plpgsql security definer set search_path = ''
  as $$
begin
  insert into private.grid_team_marks as m (team_id, cell_lat, cell_lng, category_id, is_chain, hidden,
                                            hidden_lat_sum, hidden_lng_sum, client, rejected)
  select s.team_id, private.grid_cell(b.lat), private.grid_cell(b.lng), b.category_id, b.is_chain,
         p_sign * count(*) filter (where s.hidden_by_report),
         p_sign * coalesce(sum(private.grid_units(b.lat)) filter (where s.hidden_by_report), 0),
         p_sign * coalesce(sum(private.grid_units(b.lng)) filter (where s.hidden_by_report), 0),
         p_sign * count(*) filter (where not s.hidden_by_report and s.status = 'client'),
         p_sign * count(*) filter (where not s.hidden_by_report and s.status = 'rejected')
  from unnest(p_businesses) b
  join unnest(p_statuses) s on s.business_id = b.id
  where b.merged_into is null and not b.do_not_call
    and (s.hidden_by_report or s.status <> 'open')
    -- A team being deleted takes its marks with it.
    and exists (select from public.teams t where t.id = s.team_id)
  group by 1, 2, 3, 4, 5
  order by 1, 2, 3, 4, 5
  on conflict (team_id, cell_lat, cell_lng, category_id, is_chain) do update
    set hidden = m.hidden + excluded.hidden, hidden_lat_sum = m.hidden_lat_sum + excluded.hidden_lat_sum,
        hidden_lng_sum = m.hidden_lng_sum + excluded.hidden_lng_sum, client = m.client + excluded.client,
        rejected = m.rejected + excluded.rejected;
end
$$;

-- Adds (p_sign 1) or takes away (-1) businesses: in the totals, and with the
-- status rows they have, in the teams' marks.
create function private.count_on_grid(p_sign integer, p_businesses public.businesses[]) returns void
  language plpgsql security definer set search_path = ''
  as $$
begin
  insert into private.grid_totals as t (category_id, cell_lat, cell_lng, is_chain, total, lat_sum, lng_sum)
  select coalesce(b.category_id, '00000000-0000-0000-0000-000000000000'), b.cell_lat, b.cell_lng, b.is_chain,
         p_sign * count(*), p_sign * sum(b.lat), p_sign * sum(b.lng)
  from (select b.category_id, private.grid_cell(b.lat) as cell_lat, private.grid_cell(b.lng) as cell_lng,
               b.is_chain, private.grid_units(b.lat) as lat, private.grid_units(b.lng) as lng
        from unnest(p_businesses) b
        where b.merged_into is null and not b.do_not_call) b
  group by grouping sets ((b.category_id, b.cell_lat, b.cell_lng, b.is_chain), (b.cell_lat, b.cell_lng, b.is_chain))
  order by 1, 2, 3, 4
  on conflict (category_id, cell_lat, cell_lng, is_chain) do update
    set total = t.total + excluded.total, lat_sum = t.lat_sum + excluded.lat_sum,
        lng_sum = t.lng_sum + excluded.lng_sum;
  perform private.count_team_marks(p_sign, p_businesses,
    array(select s from public.business_status s where s.business_id in (select b.id from unnest(p_businesses) b)));
end
$$;

create function private.count_added_businesses() returns trigger
  language plpgsql security definer set search_path = ''
  as $$
begin
  perform private.count_on_grid(1, array(select a::public.businesses from added a));
  return null;
end
$$;
create trigger count_on_grid after insert on public.businesses
  referencing new table as added
  for each statement execute function private.count_added_businesses();

-- A business that moves, changes category or leaves or joins the map is taken
-- away as it was and added as it is. Before a delete, while its status rows
-- are still there.
create function private.recount_business() returns trigger
  language plpgsql security definer set search_path = ''
  as $$
begin
  perform private.count_on_grid(-1, array[old]);
  if tg_op = 'UPDATE' then
    perform private.count_on_grid(1, array[new]);
  end if;
  return coalesce(new, old);
end
$$;
create trigger recount_on_grid before update of lat, lng, category_id, is_chain, merged_into, do_not_call
  on public.businesses
  for each row
  when ((old.lat, old.lng, old.category_id, old.is_chain, old.merged_into is null, old.do_not_call)
        is distinct from (new.lat, new.lng, new.category_id, new.is_chain, new.merged_into is null, new.do_not_call))
  execute function private.recount_business();
create trigger recount_on_grid_delete before delete on public.businesses
  for each row execute function private.recount_business();

-- A status row's marks are taken away as they were and added as they are.
-- When the business itself is being deleted, its marks are gone already.
create function private.recount_status() returns trigger
  language plpgsql security definer set search_path = ''
  as $$
begin
  if tg_op <> 'INSERT' then
    perform private.count_team_marks(-1, array(select b from public.businesses b where b.id = old.business_id),
                                     array[old]);
  end if;
  if tg_op <> 'DELETE' then
    perform private.count_team_marks(1, array(select b from public.businesses b where b.id = new.business_id),
                                     array[new]);
  end if;
  return null;
end
$$;
create trigger recount_on_grid after insert or delete on public.business_status
  for each row execute function private.recount_status();
create trigger recount_on_grid_update after update of status, hidden_by_report on public.business_status
  for each row
  when ((old.status, old.hidden_by_report) is distinct from (new.status, new.hidden_by_report))
  execute function private.recount_status();

do $$ begin perform private.count_on_grid(1, array(select b from public.businesses b)); end $$;

-- Recently discovered businesses, counted apart because "new" changes with time.
create index businesses_new on public.businesses (first_seen_at) include (id, lat, lng, category_id, is_chain, discovered)
  where discovered and merged_into is null and not do_not_call;

-- The team's businesses per grid cell in a box, with the sums clusters are
-- made of; only the filters of chains and of new businesses apply.
create function private.team_cell_sums(
  p_min_lat double precision, p_min_lng double precision, p_max_lat double precision, p_max_lng double precision,
  p_include_chains boolean, p_only_new boolean)
  returns table (cell_lat integer, cell_lng integer, lat double precision, lng double precision, total bigint,
                 client bigint, rejected bigint, new_count bigint)
  language sql stable
  as $$
    select private.grid_cell(f.lat), private.grid_cell(f.lng), sum(f.lat), sum(f.lng), count(*),
           count(*) filter (where f.status = 'client'), count(*) filter (where f.status = 'rejected'),
           count(*) filter (where f.is_new)
    from private.team_businesses(p_min_lat, p_min_lng, p_max_lat, p_max_lng, '{}', '{}', p_include_chains,
                                 '{}', '{}', '{}', p_only_new, '{}', '{}') f
    group by 1, 2
  $$;

-- The same sums, read mostly from the totals: the whole cells inside the box
-- (rows p_lat_from to before p_lat_to, columns likewise) from the totals and
-- the team's marks, their new businesses from the few recent ones; the cells
-- on the box's edges, below, above, left and right of them, from the
-- businesses, each edge through a box of its own so that the indexes find it.
create function private.grid_cells(
  p_min_lat double precision, p_min_lng double precision, p_max_lat double precision, p_max_lng double precision,
  p_include_chains boolean, p_lat_from integer, p_lat_to integer, p_lng_from integer, p_lng_to integer)
  returns table (cell_lat integer, cell_lng integer, lat double precision, lng double precision, total bigint,
                 client bigint, rejected bigint, new_count bigint)
  language sql stable
  as $$
    with parts as (
      select t.cell_lat, t.cell_lng, t.lat_sum / 1e7 as lat, t.lng_sum / 1e7 as lng, t.total::bigint as total,
             0::bigint as client, 0::bigint as rejected, 0::bigint as new_count
      from private.grid_totals t
      where t.cell_lat >= p_lat_from and t.cell_lat < p_lat_to and t.cell_lng >= p_lng_from and t.cell_lng < p_lng_to
        and (p_include_chains or not t.is_chain)
        and t.category_id = any ((select private.grid_categories())::uuid[])
      union all
      select m.cell_lat, m.cell_lng, -m.hidden_lat_sum / 1e7, -m.hidden_lng_sum / 1e7, -m.hidden, m.client,
             m.rejected, 0
      from private.grid_team_marks m
      where m.team_id = (select private.require_team())
        and m.cell_lat >= p_lat_from and m.cell_lat < p_lat_to and m.cell_lng >= p_lng_from and m.cell_lng < p_lng_to
        and (p_include_chains or not m.is_chain)
        and (cardinality((select private.team_interest_ids(private.require_team()))) = 0
             or m.category_id = any ((select private.team_interest_ids(private.require_team()))::uuid[]))
      union all
      select private.grid_cell(f.lat), private.grid_cell(f.lng), 0, 0, 0, 0, 0, count(*)
      from private.team_businesses(p_lat_from / 8.0, p_lng_from / 8.0, p_lat_to / 8.0, p_lng_to / 8.0, '{}', '{}',
                                   p_include_chains, '{}', '{}', '{}', true, '{}', '{}') f
      where private.grid_cell(f.lat) < p_lat_to and private.grid_cell(f.lng) < p_lng_to
      group by 1, 2
      union all
      select s.* from private.team_cell_sums(p_min_lat, p_min_lng, least(p_lat_from / 8.0, p_max_lat), p_max_lng,
                                             p_include_chains, false) s
      where s.cell_lat < p_lat_from
      union all
      select s.* from private.team_cell_sums(p_lat_to / 8.0, p_min_lng, p_max_lat, p_max_lng, p_include_chains, false) s
      where s.cell_lat >= p_lat_to
      union all
      select s.* from private.team_cell_sums(p_lat_from / 8.0, p_min_lng, p_lat_to / 8.0,
                                             least(p_lng_from / 8.0, p_max_lng), p_include_chains, false) s
      where s.cell_lat >= p_lat_from and s.cell_lat < p_lat_to and s.cell_lng < p_lng_from
      union all
      select s.* from private.team_cell_sums(p_lat_from / 8.0, p_lng_to / 8.0, p_lat_to / 8.0, p_max_lng,
                                             p_include_chains, false) s
      where s.cell_lat >= p_lat_from and s.cell_lat < p_lat_to and s.cell_lng >= p_lng_to
    )
    select p.cell_lat, p.cell_lng, sum(p.lat), sum(p.lng), sum(p.total)::bigint, sum(p.client)::bigint,
           sum(p.rejected)::bigint, sum(p.new_count)::bigint
    from parts p
    group by 1, 2
    having sum(p.total) > 0
  $$;

-- Whether the totals answer a clusters query: clusters made of whole grid
-- cells (zoom 8 and below), a box, and no filter but the one of chains.
create function private.clusters_from_totals(
  p_zoom integer, p_min_lat double precision, p_min_lng double precision, p_max_lat double precision,
  p_max_lng double precision, p_category_ids uuid[], p_area_ids uuid[], p_statuses text[], p_callbacks text[],
  p_web text[], p_only_new boolean, p_tag_ids uuid[], p_stages text[]) returns boolean
  language sql immutable
  as $$
    select coalesce(p_zoom <= 8 and num_nulls(p_min_lat, p_min_lng, p_max_lat, p_max_lng) = 0
                    and cardinality(p_category_ids) = 0 and cardinality(p_area_ids) = 0
                    and cardinality(p_statuses) = 0 and cardinality(p_callbacks) = 0 and cardinality(p_web) = 0
                    and not p_only_new and cardinality(p_tag_ids) = 0 and cardinality(p_stages) = 0, false)
  $$;

-- Groups of businesses on a grid of about 80 screen pixels at the zoom.
-- Up to zoom 8 the businesses are summed per cell of the eighth-of-a-degree
-- grid (from the totals when p_from_totals), and those sums grouped; a cell
-- then belongs to the group of its centre. A group of one sits exactly where
-- its business does.
create function private.cluster_groups(
  p_min_lat double precision, p_min_lng double precision, p_max_lat double precision, p_max_lng double precision,
  p_zoom integer,
  p_category_ids uuid[] default '{}', p_area_ids uuid[] default '{}', p_include_chains boolean default false,
  p_statuses text[] default '{}', p_callbacks text[] default '{}', p_web text[] default '{}',
  p_only_new boolean default false, p_tag_ids uuid[] default '{}', p_stages text[] default '{}',
  p_from_totals boolean default false)
  returns table (lat double precision, lng double precision, total integer, client integer, rejected integer,
                 new_count integer, business_id uuid)
  language sql stable
  as $$
    with sums as (
      select c.lat, c.lng, c.total, c.client, c.rejected, c.new_count
      from private.grid_cells(p_min_lat, p_min_lng, p_max_lat, p_max_lng, p_include_chains,
                              ceil(p_min_lat * 8)::integer,
                              greatest(floor(p_max_lat * 8)::integer, ceil(p_min_lat * 8)::integer),
                              ceil(p_min_lng * 8)::integer,
                              greatest(floor(p_max_lng * 8)::integer, ceil(p_min_lng * 8)::integer)) c
      where p_from_totals
      union all
      select sum(f.lat), sum(f.lng), count(*), count(*) filter (where f.status = 'client'),
             count(*) filter (where f.status = 'rejected'), count(*) filter (where f.is_new)
      from private.team_businesses(
             p_min_lat, p_min_lng, p_max_lat, p_max_lng,
             p_category_ids, p_area_ids, p_include_chains, p_statuses, p_callbacks, p_web, p_only_new,
             p_tag_ids, p_stages) f
      where not p_from_totals
      group by case when p_zoom <= 8 then f.grid end, case when p_zoom > 8 then f.id end
    ), grouped as (
      select sum(s.lat) / sum(s.total) as lat, sum(s.lng) / sum(s.total) as lng, sum(s.total)::integer as total,
             sum(s.client)::integer as client, sum(s.rejected)::integer as rejected,
             sum(s.new_count)::integer as new_count
      from sums s, (select 360.0 * 80 / (256 * 2 ^ least(greatest(p_zoom, 0), 22)) as size) cell
      group by floor(s.lng / s.total / cell.size), floor(s.lat / s.total / cell.size)
    )
    -- Totals hold positions to a ten-millionth of a degree: the business of
    -- a group of one is looked up that close.
    select coalesce(one.lat, g.lat), coalesce(one.lng, g.lng), g.total, g.client, g.rejected, g.new_count, one.id
    from grouped g
    left join lateral (
      select f.id, f.lat, f.lng
      from private.team_businesses(
             g.lat - 1e-7, g.lng - 1e-7, g.lat + 1e-7, g.lng + 1e-7,
             p_category_ids, p_area_ids, p_include_chains, p_statuses, p_callbacks, p_web, p_only_new,
             p_tag_ids, p_stages) f
      where g.total = 1
      order by f.id
      limit 1) one on true
  $$;

-- The clusters of a query the totals do not answer, planned afresh with the
-- filters of each call.
create function private.filtered_clusters(
  p_min_lat double precision, p_min_lng double precision, p_max_lat double precision, p_max_lng double precision,
  p_zoom integer, p_category_ids uuid[], p_area_ids uuid[], p_include_chains boolean, p_statuses text[],
  p_callbacks text[], p_web text[], p_only_new boolean, p_tag_ids uuid[], p_stages text[])
  returns table (lat double precision, lng double precision, total integer, client integer, rejected integer,
                 new_count integer, business_id uuid)
  language plpgsql stable
  set plan_cache_mode = force_custom_plan
  as $$
begin
  return query select * from private.cluster_groups(p_min_lat, p_min_lng, p_max_lat, p_max_lng, p_zoom,
    p_category_ids, p_area_ids, p_include_chains, p_statuses, p_callbacks, p_web, p_only_new, p_tag_ids, p_stages);
end
$$;

create or replace function public.business_clusters(
  p_min_lat double precision, p_min_lng double precision, p_max_lat double precision, p_max_lng double precision,
  p_zoom integer,
  p_category_ids uuid[] default '{}', p_area_ids uuid[] default '{}', p_include_chains boolean default false,
  p_statuses text[] default '{}', p_callbacks text[] default '{}', p_web text[] default '{}',
  p_only_new boolean default false, p_tag_ids uuid[] default '{}', p_stages text[] default '{}')
  returns table (lat double precision, lng double precision, total integer, client integer, rejected integer,
                 new_count integer, business_id uuid)
  language plpgsql stable
  as $$
begin
  if private.clusters_from_totals(p_zoom, p_min_lat, p_min_lng, p_max_lat, p_max_lng, p_category_ids, p_area_ids,
                                  p_statuses, p_callbacks, p_web, p_only_new, p_tag_ids, p_stages) then
    -- The same query at every call: its plan is kept.
    return query select * from private.cluster_groups(p_min_lat, p_min_lng, p_max_lat, p_max_lng, p_zoom,
                                                      p_include_chains => p_include_chains, p_from_totals => true);
  else
    return query select * from private.filtered_clusters(p_min_lat, p_min_lng, p_max_lat, p_max_lng, p_zoom,
      p_category_ids, p_area_ids, p_include_chains, p_statuses, p_callbacks, p_web, p_only_new, p_tag_ids, p_stages);
  end if;
end
$$;
